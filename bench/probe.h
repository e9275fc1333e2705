#pragma once

#include <QAbstractEventDispatcher>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

// What every benchmark shares: the event-loop stall probe, the process's
// memory and CPU readings, and the report of a figure over several runs.
namespace bench {

// How many times each figure is measured; TALVORA_BENCH_RUNS overrides it.
int runs();

// The longest stall of the interface's loop since construction: the longest
// delivery of one event (a timer, a queued call, a paint...), that is the
// longest time some piece of work kept the loop from turning. A 1 ms timer's
// lateness would also count the time the system takes to wake a sleeping
// loop, which on a virtual machine reaches 100 ms whatever the program does.
// Needs the program's application to be a TimedApplication.
class StallProbe {
public:
    StallProbe();
    ~StallProbe();
    StallProbe(const StallProbe&) = delete;
    StallProbe& operator=(const StallProbe&) = delete;
    // Milliseconds of the longest stall since construction.
    double longestMilliseconds() const { return double(worst_) / 1e6; }
    // When the longest stall ended, in ms since construction.
    double longestEndedAt() const { return double(worstEnd_ - start_) / 1e6; }
    double elapsedMilliseconds() const { return double(now() - start_) / 1e6; }

    // One event delivered from `started` to `ended` (nanoseconds of now()).
    static void delivered(qint64 started, qint64 ended);
    static qint64 now();

private:
    qint64 start_;
    qint64 worst_ = 0;
    qint64 worstEnd_ = 0;
};

// Times each event that the loop delivers for the probes. An event whose
// handler runs a loop of its own is left out: the events of that loop are
// timed instead.
template <class Application> class TimedApplication : public Application {
public:
    TimedApplication(int& argc, char** argv) : Application(argc, argv) {
        QObject::connect(QAbstractEventDispatcher::instance(),
                         &QAbstractEventDispatcher::aboutToBlock, this,
                         [this] { waitedInside_ = depth_; });
    }

    bool notify(QObject* receiver, QEvent* event) override {
        const bool timed = depth_ == waitedInside_;
        const qint64 started = StallProbe::now();
        ++depth_;
        const bool handled = Application::notify(receiver, event);
        --depth_;
        if (waitedInside_ > depth_) {
            waitedInside_ = depth_;
        } else if (timed) {
            StallProbe::delivered(started, StallProbe::now());
        }
        return handled;
    }

private:
    int depth_ = 0;
    // How many deliveries were open when the loop last waited for events.
    int waitedInside_ = 0;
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
