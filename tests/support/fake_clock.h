#pragma once

#include "platform/clock.h"

#include <chrono>

namespace test_support {

// Time passes only when the code under test waits: each sleep moves the clock
// forward at once (after one turn of the event loop) and is counted.
class FakeClock : public platform::Clock {
public:
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override;
    QDateTime now() const override { return start_.addMSecs(elapsed_.count()); }

    std::chrono::milliseconds elapsed() const { return elapsed_; }
    int sleepCount() const { return sleepCount_; }
    void setNow(const QDateTime& now) { start_ = now.addMSecs(-elapsed_.count()); }

private:
    QDateTime start_ = QDateTime::currentDateTimeUtc();
    std::chrono::milliseconds elapsed_{0};
    int sleepCount_ = 0;
};

} // namespace test_support
