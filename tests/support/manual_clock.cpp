/*
 * Keeps time as a sum that only advance() increases. Each advance emits a signal that wakes the
 * sleeps and checks the deadlines, then turns the event loop so that resumed code can run.
 */
#include "manual_clock.h"

#include <QCoreApplication>
#include <QCoroSignal>

namespace test_support {

QCoro::Task<> ManualClock::sleep(std::chrono::milliseconds duration) {
    const std::chrono::milliseconds deadline = elapsed_ + duration;
    ++pending_;
    // Every advance wakes every sleep, so one whose deadline is still ahead must wait again.
    while (elapsed_ < deadline) {
        co_await qCoro(this, &ManualClock::advanced);
    }
    --pending_;
}

std::unique_ptr<QObject> ManualClock::startDeadline(std::chrono::milliseconds duration,
                                                    std::function<void()> expired) {
    auto deadline = std::make_unique<QObject>();
    const std::chrono::milliseconds at = elapsed_ + duration;
    // The returned object is the connection's context: destroying it cancels the deadline.
    connect(this, &ManualClock::advanced, deadline.get(),
            [this, at, expired = std::move(expired), fired = false]() mutable {
                if (!fired && elapsed_ >= at) {
                    // Set before the call, so an advance made inside expired() cannot fire it
                    // again.
                    fired = true;
                    expired();
                }
            });
    return deadline;
}

void ManualClock::advance(std::chrono::milliseconds duration) {
    elapsed_ += duration;
    emit advanced();
    // Lets the waits that this advance reached resume.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace test_support
