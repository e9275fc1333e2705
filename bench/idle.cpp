// Idle cost: CPU time and resident memory over a minute with the dashboard
// shown, the service stopped and then running (the 2-second ticks), against
// the smallest Qt Widgets window (one label) left open as long beside it.
// TALVORA_BENCH_IDLE_SECONDS shortens the minute.
#include "dashboard_screen.h"
#include "probe.h"
#include "theme/theme.h"

#include <QApplication>
#include <QProcess>

namespace {

// CPU figures are in percent of one core: 0.3 s used over 60 s gives 0.5, and several busy threads
// can pass 100.
struct IdleRun {
    double cpuPercent = 0;
    double residentMiB = 0;
    double minimalCpuPercent = 0;
    double minimalResidentMiB = 0;
};

// Unset, non-numeric, zero and negative values all give 60.
int idleSeconds() {
    const int chosen = qEnvironmentVariableIntValue("TALVORA_BENCH_IDLE_SECONDS");
    return chosen > 0 ? chosen : 60;
}

IdleRun idle() {
    QProcess minimal;
    minimal.start(QCoreApplication::applicationDirPath() +
                      QStringLiteral("/startup_minimal_window"),
                  {QStringLiteral("--stay")});
    // The child prints its line after its first paint, so the CPU time of its start-up falls
    // before the readings below.
    if (!bench::spinUntil([&] { return minimal.canReadLine(); }, 60'000)) {
        throw std::runtime_error("the minimal window did not draw");
    }
    const double seconds = idleSeconds();
    const double cpu = bench::cpuSeconds();
    const double minimalCpu = bench::cpuSeconds(minimal.processId());
    // Turning the loop lets the dashboard's timers and paints run during the period, which is the
    // cost being measured; the child idles over the same seconds, so both meet the same load on
    // the machine.
    bench::spinFor(int(seconds * 1000));
    IdleRun run{(bench::cpuSeconds() - cpu) / seconds * 100, bench::residentMiB(),
                (bench::cpuSeconds(minimal.processId()) - minimalCpu) / seconds * 100,
                bench::residentMiB(minimal.processId())};
    // Killed after the readings, which need its /proc entries; started with --stay, it does not
    // quit on its own.
    minimal.kill();
    minimal.waitForFinished();
    return run;
}

// One push to every list keeps index i of values and references on the same run, which report()
// relies on for its ratios.
void add(bench::Samples& cpu, bench::Samples& memory, const IdleRun& run) {
    cpu.values.push_back(run.cpuPercent);
    cpu.references.push_back(run.minimalCpuPercent);
    memory.values.push_back(run.residentMiB);
    memory.references.push_back(run.minimalResidentMiB);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    theme::apply(application);
    bench::Samples stoppedCpu, stoppedMemory, runningCpu, runningMemory;
    {
        DashboardScreen dashboard;
        for (int run = 0; run < bench::runs(); ++run) {
            add(stoppedCpu, stoppedMemory, idle());
        }
        // The stopped runs come first because nothing here stops the service again.
        dashboard.startService();
        for (int run = 0; run < bench::runs(); ++run) {
            add(runningCpu, runningMemory, idle());
        }
    }
    const QString minimal = QStringLiteral("minimal window");
    const QString over = QStringLiteral("%1 s idle, ").arg(idleSeconds());
    bench::report(over + QStringLiteral("service stopped: CPU"), QStringLiteral("%"), stoppedCpu,
                  minimal, 1, false);
    bench::report(over + QStringLiteral("service stopped: resident memory"), QStringLiteral("MiB"),
                  stoppedMemory, minimal, 1.5, true);
    bench::report(over + QStringLiteral("service running: CPU"), QStringLiteral("%"), runningCpu,
                  minimal, 0, false);
    bench::report(over + QStringLiteral("service running: resident memory"), QStringLiteral("MiB"),
                  runningMemory, minimal, 1.5, true);
    return 0;
}
