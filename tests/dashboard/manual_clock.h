#pragma once

#include "platform/clock.h"

#include <QObject>
#include <chrono>

// Time moves only when the test says so: a sleep resumes once advance() has
// carried the clock past its end, so a periodic timer ticks exactly as often
// as the test lets it.
class ManualClock : public QObject, public platform::Clock {
    Q_OBJECT
public:
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override;
    QDateTime now() const override { return start_.addMSecs(elapsed_.count()); }

    void advance(std::chrono::milliseconds duration);
    int pendingSleeps() const { return pending_; }

signals:
    void advanced();

private:
    QDateTime start_ = QDateTime::currentDateTimeUtc();
    std::chrono::milliseconds elapsed_{0};
    int pending_ = 0;
};

// Installs a clock for the life of the object and puts the previous one back.
template <typename ClockType> class InstalledClock {
public:
    InstalledClock() {
        auto clock = std::make_unique<ClockType>();
        clock_ = clock.get();
        previous_ = platform::installClock(std::move(clock));
    }
    ~InstalledClock() { platform::installClock(std::move(previous_)); }
    InstalledClock(const InstalledClock&) = delete;
    InstalledClock& operator=(const InstalledClock&) = delete;

    ClockType& operator*() { return *clock_; }
    ClockType* operator->() { return clock_; }

private:
    ClockType* clock_;
    std::unique_ptr<platform::Clock> previous_;
};
