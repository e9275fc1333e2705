/*
 * Each sleep waits on the advanced signal and rechecks its end time after every advance(), so a
 * zero sleep finishes without suspending.
 */
#include "manual_clock.h"

#include <QCoroSignal>
#include <QPointer>

QCoro::Task<> ManualClock::sleep(std::chrono::milliseconds duration) {
    const auto end = elapsed_ + duration;
    ++pending_;
    while (elapsed_ < end) {
        co_await qCoro(this, &ManualClock::advanced);
    }
    --pending_;
}

void ManualClock::advance(std::chrono::milliseconds duration) {
    elapsed_ += duration;
    emit advanced();
}
