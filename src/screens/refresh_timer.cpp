/*
 * Ticks from a detached coroutine that sleeps for one period, checks that the timer still lives
 * and runs, then signals. The first tick comes after one full period, and a handler's own running
 * time adds to the gap before the next.
 */
#include "refresh_timer.h"

#include "platform/clock.h"

#include <QCoroTask>
#include <QPointer>

namespace {

bool ticking(const QPointer<RefreshTimer>& timer) {
    return timer && !timer->isStopped();
}

QCoro::Task<> tickUntilStopped(QPointer<RefreshTimer> timer, std::chrono::milliseconds period) {
    while (ticking(timer)) {
        co_await platform::clock().sleep(period);
        if (!ticking(timer)) {
            co_return;
        }
        emit timer->tick();
    }
}

} // namespace

RefreshTimer::RefreshTimer(std::chrono::milliseconds period, QObject* parent) : QObject(parent) {
    tickUntilStopped(this, period);
}

void RefreshTimer::stop() {
    // Set at once, because the object itself survives until the event loop deletes it.
    stopped_ = true;
    deleteLater();
}
