// The dashboard drawn offscreen: the longest stall of the interface's event
// loop during a full refresh, the opening of the details dialog with 50 API
// keys, the log viewer opening a 20 MB log, searching it and following it
// while it grows by 1 MB/s, a configuration save and the
// 2-second ticks of a running service, each against the same loop left idle
// for as long; and the wall time of a full refresh against the time of the
// external tools and HTTP requests it waits for, made again alone.
#include "dashboard_screen.h"
#include "probe.h"
#include "theme/theme.h"

#include <QApplication>

namespace {

constexpr int tickMilliseconds = 10'000;
constexpr int followSeconds = 10;

// The longest stall while the loop runs for that long with only what is
// already scheduled.
double loopStall(double milliseconds) {
    const bench::StallProbe probe;
    bench::spinFor(int(milliseconds));
    return probe.longestMilliseconds();
}

void add(bench::Samples& samples, const DashboardScreen::Measure& measured) {
    samples.values.push_back(measured.stall);
    samples.references.push_back(loopStall(measured.milliseconds));
}

} // namespace

int main(int argc, char** argv) {
    bench::TimedApplication<QApplication> application(argc, argv);
    theme::apply(application);
    bench::Samples refreshStalls, refreshTime, detailsStalls, logStalls, saveStalls, tickStalls,
        searchStalls, followStalls;
    {
        DashboardScreen dashboard;
        for (int run = 0; run < bench::runs(); ++run) {
            double outside = 0;
            const DashboardScreen::Measure refreshed = dashboard.refresh(outside);
            add(refreshStalls, refreshed);
            refreshTime.values.push_back(refreshed.milliseconds);
            refreshTime.references.push_back(outside);
            add(detailsStalls, dashboard.openDetailsDialog());
            add(logStalls, dashboard.openLogViewer());
            const DashboardScreen::LiveLog live = dashboard.searchAndFollowLog(followSeconds);
            add(searchStalls, live.search);
            add(followStalls, live.following);
            add(saveStalls, dashboard.saveConfiguration());
            tickStalls.references.push_back(loopStall(tickMilliseconds));
        }
        dashboard.startService();
        for (int run = 0; run < bench::runs(); ++run) {
            tickStalls.values.push_back(loopStall(tickMilliseconds));
        }
    }
    const QString idle = QStringLiteral("idle loop");
    const QString ms = QStringLiteral("ms");
    bench::report(QStringLiteral("full refresh stall"), ms, refreshStalls, idle, 16, false);
    bench::report(QStringLiteral("details dialog (50 keys) stall"), ms, detailsStalls, idle, 16,
                  false);
    bench::report(QStringLiteral("log viewer (20 MB) stall"), ms, logStalls, idle, 16, false);
    bench::report(QStringLiteral("log viewer (20 MB) search of a text on every line stall"), ms,
                  searchStalls, idle, 16, false);
    bench::report(QStringLiteral("log viewer following a log growing 1 MB/s (10 s) stall"), ms,
                  followStalls, idle, 16, false);
    bench::report(QStringLiteral("configuration save stall"), ms, saveStalls, idle, 16, false);
    bench::report(QStringLiteral("2-second ticks of a running service (10 s) stall"), ms,
                  tickStalls, QStringLiteral("idle loop, service stopped"), 16, false);
    bench::report(QStringLiteral("full refresh wall time"), ms, refreshTime,
                  QStringLiteral("its tools and HTTP requests alone"), 1.1, true);
    return 0;
}
