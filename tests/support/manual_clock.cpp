#include "manual_clock.h"

#include <QCoreApplication>
#include <QCoroSignal>

namespace test_support {

QCoro::Task<> ManualClock::sleep(std::chrono::milliseconds duration) {
    const std::chrono::milliseconds deadline = elapsed_ + duration;
    while (elapsed_ < deadline) {
        co_await qCoro(this, &ManualClock::advanced);
    }
}

void ManualClock::advance(std::chrono::milliseconds duration) {
    elapsed_ += duration;
    emit advanced();
    // Lets the waits that this advance reached resume.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

ManualClockScope::ManualClockScope()
    : clock_(new ManualClock),
      previous_(platform::installClock(std::unique_ptr<platform::Clock>(clock_))) {}

ManualClockScope::~ManualClockScope() {
    platform::installClock(std::move(previous_));
}

} // namespace test_support
