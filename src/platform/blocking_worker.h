#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <exception>
#include <memory>
#include <type_traits>

namespace platform {

// The one thread that runs the blocking Windows calls: starting or stopping a
// service waits for the service (up to 30 s), a flush waits for the disk. The
// calls run there one after the other, and the interface's thread only awaits
// them, so the window keeps drawing.
QThreadPool& blockingWorker();

// Runs call() on the worker and resumes the awaiting coroutine with its result
// (or what it raised) on the caller's thread. The call captures by reference
// (the caller's frame outlives the wait) or plain values: with GCC 12 a call
// that owns memory (a string captured by value) is freed twice.
template <typename Call> QCoro::Task<std::invoke_result_t<Call>> runBlocking(Call call) {
    using Result = std::invoke_result_t<Call>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    blockingWorker().start([promise, call = std::move(call)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>) {
                call();
            } else {
                promise->addResult(call());
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    co_return co_await future;
}

} // namespace platform
