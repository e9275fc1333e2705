#pragma once

#include "platform/clock.h"

#include <QObject>
#include <chrono>

namespace test_support {

// A clock that moves only when the test advances it, so that a test can stand
// between two deadlines. Waits resume on the next turn of the event loop after
// the advance that reaches them.
class ManualClock : public QObject, public platform::Clock {
    Q_OBJECT
public:
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override;
    QDateTime now() const override { return start_.addMSecs(elapsed_.count()); }

    void advance(std::chrono::milliseconds duration);

signals:
    void advanced();

private:
    QDateTime start_ = QDateTime::currentDateTimeUtc();
    std::chrono::milliseconds elapsed_{0};
};

// Installs a ManualClock for the life of this object.
class ManualClockScope {
public:
    ManualClockScope();
    ~ManualClockScope();
    ManualClockScope(const ManualClockScope&) = delete;
    ManualClockScope& operator=(const ManualClockScope&) = delete;

    ManualClock& clock() { return *clock_; }

private:
    ManualClock* clock_;
    std::unique_ptr<platform::Clock> previous_;
};

} // namespace test_support
