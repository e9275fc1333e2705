#pragma once

#include "platform/app_error.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>

// Runs a task to its end on a local event loop, with a watchdog, and rethrows
// what it raised (QCoro::waitFor hangs on a throwing task and has no timeout).
namespace test_support {

using namespace std::chrono_literals;

void runLoopUntil(const bool& done, QEventLoop& loop, std::chrono::milliseconds timeout);

template <typename T>
QCoro::Task<> captureResult(QCoro::Task<T> task, std::optional<T>& result,
                            std::exception_ptr& error, bool& done, QEventLoop& loop) {
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

QCoro::Task<> captureVoid(QCoro::Task<> task, std::exception_ptr& error, bool& done,
                          QEventLoop& loop);

template <typename T> T runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = 30s) {
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = captureResult(std::move(task), result, error, done, loop);
    runLoopUntil(done, loop, timeout);
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*result);
}

inline void runTask(QCoro::Task<> task, std::chrono::milliseconds timeout = 30s) {
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    auto runner = captureVoid(std::move(task), error, done, loop);
    runLoopUntil(done, loop, timeout);
    if (error) {
        std::rethrow_exception(error);
    }
}

// The message of what the task raised, or an empty text when it raised nothing.
template <typename T> QString failureOf(QCoro::Task<T> task) {
    try {
        runTask(std::move(task));
    } catch (const std::exception& error) {
        return errorText(error);
    }
    return {};
}

} // namespace test_support
