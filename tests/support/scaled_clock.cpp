/*
 * Waits on a real timer, so the event loop keeps running.
 */
#include "scaled_clock.h"

#include <QCoroTimer>

QCoro::Task<> ScaledClock::sleep(std::chrono::milliseconds duration) {
    co_await QCoro::sleepFor(duration / 5);
}
