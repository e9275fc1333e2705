#include "blocking_worker.h"

namespace platform {

QThreadPool& blockingWorker() {
    static QThreadPool* const worker = [] {
        auto* pool = new QThreadPool;
        pool->setMaxThreadCount(1);
        // The thread stays for the life of the process instead of being made anew per call.
        pool->setExpiryTimeout(-1);
        return pool;
    }();
    return *worker;
}

} // namespace platform
