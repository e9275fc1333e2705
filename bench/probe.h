#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

// What every benchmark shares: the event-loop stall probe, the process's
// memory and CPU readings, and the report of a figure over several runs.
namespace bench {

// How many times each figure is measured; TALVORA_BENCH_RUNS overrides it.
int runs();

// A 1 ms timer on the current thread's event loop; its largest lateness is
// the longest time the loop was kept from turning.
class StallProbe {
public:
    StallProbe();
    // Milliseconds of the longest stall since construction.
    double longestMilliseconds() const { return double(worst_) / 1e6; }
    // When the longest stall ended, in ms since construction.
    double longestEndedAt() const { return double(worstEnd_) / 1e6; }
    double elapsedMilliseconds() const { return double(clock_.nsecsElapsed()) / 1e6; }

private:
    QTimer ticker_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 worst_ = 0;
    qint64 worstEnd_ = 0;
};

// Runs the event loop until done() holds (checked after each event batch) or
// the limit passes; answers whether done() held.
bool spinUntil(const std::function<bool()>& done, int limitMilliseconds = 600'000);
// Runs the event loop for that long.
void spinFor(int milliseconds);

// Resident memory of this process now, in MiB.
double residentMiB();
// The peak resident memory since the last resetPeakResident(), in MiB.
double peakResidentMiB();
void resetPeakResident();
// Resident memory of another process, in MiB (0 when it is gone).
double residentMiB(qint64 pid);
// User and system CPU seconds this process, or another, has used.
double cpuSeconds();
double cpuSeconds(qint64 pid);

// Several runs of one figure, with the same figure of the reference measured
// in each run alongside it.
struct Samples {
    std::vector<double> values;
    std::vector<double> references;
};

// One line per figure: median, minimum and maximum of the values and of
// their ratio to the reference, then the goal and whether the median meets
// it. goalIsRatio: the goal bounds the ratio (else the value itself); a goal
// of 0: the figure is for information.
void report(const QString& figure, const QString& unit, const Samples& samples,
            const QString& referenceName, double goal, bool goalIsRatio);

// The median, minimum and maximum of some figures.
struct Spread {
    double median = 0;
    double minimum = 0;
    double maximum = 0;
};
Spread spread(std::vector<double> values);

} // namespace bench
