/*
 * Drives an event loop until a task sets its done flag, keeping any exception for the caller to
 * rethrow.
 */
#include "run_task.h"

namespace test_support {

void runLoopUntil(const bool& done, QEventLoop& loop, std::chrono::milliseconds timeout) {
    // A task that finished without suspending has already called quit(), which a loop not yet
    // started would miss.
    if (done) {
        return;
    }
    bool timedOut = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    watchdog.start(timeout);
    while (!done && !timedOut) {
        // Runs again if something else quits the loop early.
        loop.exec();
    }
    if (timedOut && !done) {
        throw std::runtime_error("task did not finish in time");
    }
}

QCoro::Task<> captureVoid(QCoro::Task<> task, std::exception_ptr& error, bool& done,
                          QEventLoop& loop) {
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

} // namespace test_support
