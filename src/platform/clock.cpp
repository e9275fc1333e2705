/*
 * Implements the real clock on Qt timers and keeps the one shared instance, which clock() makes on
 * first use and installClock() replaces.
 */
#include "clock.h"

#include <QCoroTimer>
#include <QTimer>

namespace platform {
namespace {

std::unique_ptr<Clock>& current() {
    static std::unique_ptr<Clock> instance;
    return instance;
}

} // namespace

QCoro::Task<> Clock::sleep(std::chrono::milliseconds duration) {
    co_await QCoro::sleepFor(duration);
}

QDateTime Clock::now() const {
    return QDateTime::currentDateTimeUtc();
}

std::unique_ptr<QObject> Clock::startDeadline(std::chrono::milliseconds duration,
                                              std::function<void()> expired) {
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(expired));
    timer->start(duration);
    return timer;
}

Clock& clock() {
    if (!current()) {
        current() = std::make_unique<Clock>();
    }
    return *current();
}

std::unique_ptr<Clock> installClock(std::unique_ptr<Clock> clock) {
    // After the swap the parameter holds the previous clock, or null if there was none; references
    // obtained from clock() earlier still point to that one.
    std::swap(current(), clock);
    return clock;
}

} // namespace platform
