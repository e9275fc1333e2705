/*
 * Times the events an event loop delivers, reads memory and CPU use from the system, and prints
 * the figures with their goals. Live probes sit in one shared list; TimedApplication::notify()
 * hands its timings to delivered(), which updates them, while spinUntil() and spinFor() keep the
 * loop turning. Probe starts and event times come from the one clock in now(), so they compare
 * directly. Callers collect Samples over several runs, and report() condenses them through
 * spread().
 */
#include "probe.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace bench {
namespace {

// A field of a /proc/<pid>/status file ("VmRSS:   1234 kB"), in MiB.
double statusField(const QString& file, const QByteArray& field) {
    QFile status(file);
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':')) {
            return line.mid(field.size() + 1).trimmed().split(' ').front().toDouble() / 1024.0;
        }
    }
    return 0;
}

} // namespace

int runs() {
    const int chosen = qEnvironmentVariableIntValue("TALVORA_BENCH_RUNS");
    return chosen > 0 ? chosen : 5;
}

namespace {

std::vector<StallProbe*>& activeProbes() {
    static std::vector<StallProbe*> probes;
    return probes;
}

} // namespace

StallProbe::StallProbe() : start_(now()) {
    activeProbes().push_back(this);
}

StallProbe::~StallProbe() {
    std::erase(activeProbes(), this);
}

qint64 StallProbe::now() {
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.nsecsElapsed();
}

void StallProbe::delivered(qint64 started, qint64 ended) {
    for (StallProbe* probe : activeProbes()) {
        // An event already under way when the probe was made is left out: for a start at 5 ms, one
        // from 4 to 30 ms is ignored, and one from 6 to 30 ms sets worst_ to 24 ms, held in
        // nanoseconds.
        if (started >= probe->start_ && ended - started > probe->worst_) {
            probe->worst_ = ended - started;
            probe->worstEnd_ = ended;
        }
    }
}

bool spinUntil(const std::function<bool()>& done, int limitMilliseconds) {
    if (done()) {
        return true;
    }
    // A real event loop, asleep between events, as the program's own.
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer check;
    check.setInterval(1);
    QObject::connect(&check, &QTimer::timeout, [&] {
        // Both tests run when the timer fires, so a long event delays the limit too; done() is
        // called about every millisecond and must be cheap.
        if (done() || clock.elapsed() > limitMilliseconds) {
            loop.quit();
        }
    });
    check.start();
    loop.exec();
    return done();
}

void spinFor(int milliseconds) {
    QEventLoop loop;
    // A coarse timer may be off by 5 %, which is half a second over 10 s.
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

double residentMiB() {
    return statusField(QStringLiteral("/proc/self/status"), "VmRSS");
}

double peakResidentMiB() {
    return statusField(QStringLiteral("/proc/self/status"), "VmHWM");
}

void resetPeakResident() {
    // Writing 5 to clear_refs sets the peak back to the current resident size.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

double residentMiB(qint64 pid) {
    return statusField(QStringLiteral("/proc/%1/status").arg(pid), "VmRSS");
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double cpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // The fields after the command's name, which is in parentheses: utime
    // and stime are the 12th and 13th of them, in clock ticks.
    const QByteArray text = stat.readAll();
    // The name may itself hold spaces or parentheses, hence the last ')'; in "812 (my app) S 1
    // ..." the first field is then "S".
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) {
        return 0;
    }
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

Spread spread(std::vector<double> values) {
    if (values.empty()) {
        return {};
    }
    std::sort(values.begin(), values.end());
    // With an even count the upper of the two middle values is taken: 1, 2, 3, 4 give 3.
    return {values[values.size() / 2], values.front(), values.back()};
}

void report(const QString& figure, const QString& unit, const Samples& samples,
            const QString& referenceName, double goal, bool goalIsRatio) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < samples.values.size() && i < samples.references.size(); ++i) {
        // Ratios are taken run by run before their median: values 10, 20, 30 against 10, 40, 15
        // give 1, 0.5, 2 and a median of 1, where the two medians would give 20 / 15. A reference
        // of 0 gets the ratio 0 to avoid the division.
        ratios.push_back(samples.references[i] > 0 ? samples.values[i] / samples.references[i] : 0);
    }
    const Spread value = spread(samples.values);
    const Spread reference = spread(samples.references);
    const Spread ratio = spread(ratios);
    const double judged = goalIsRatio ? ratio.median : value.median;
    // arg() fills the lowest marker left wherever it occurs, so the unit appears twice; the names
    // passed in must not contain % followed by a digit, which a later arg() would fill.
    QString line = QStringLiteral("%1: %2 %3 (min %4, max %5); %6 %7 %3; ratio %8 (min %9, max "
                                  "%10) over %11 runs")
                       .arg(figure)
                       .arg(value.median, 0, 'f', 2)
                       .arg(unit)
                       .arg(value.minimum, 0, 'f', 2)
                       .arg(value.maximum, 0, 'f', 2)
                       .arg(referenceName)
                       .arg(reference.median, 0, 'f', 2)
                       .arg(ratio.median, 0, 'f', 2)
                       .arg(ratio.minimum, 0, 'f', 2)
                       .arg(ratio.maximum, 0, 'f', 2)
                       .arg(samples.values.size());
    // The unrounded median is compared: 16.004 against a goal of 16 prints as 16.00 and is NOT
    // MET.
    if (goal > 0) {
        line += QStringLiteral("; goal %1 %2 -> %3")
                    .arg(goalIsRatio ? QStringLiteral("ratio <=") : QStringLiteral("<="))
                    .arg(goalIsRatio ? QString::number(goal)
                                     : QString::number(goal) + QLatin1Char(' ') + unit)
                    .arg(judged <= goal ? QStringLiteral("met") : QStringLiteral("NOT MET"));
    }
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace bench
