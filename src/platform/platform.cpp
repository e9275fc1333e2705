/*
 * Keeps the process's one set of backends in a function-local static; install swaps the whole set,
 * and the accessors return references into it, throwing std::logic_error while the backend asked
 * for is empty.
 */
#include "platform.h"

#include <stdexcept>

namespace platform {
namespace {

Backends& current() {
    static Backends backends;
    return backends;
}

template <typename T> T& require(const std::unique_ptr<T>& backend) {
    if (!backend) {
        throw std::logic_error("platform backend not installed");
    }
    return *backend;
}

} // namespace

// References obtained earlier stay valid only while the caller keeps the returned set.
Backends install(Backends backends) {
    std::swap(current(), backends);
    return backends;
}

Scm& scm() {
    return require(current().scm);
}
Paths& paths() {
    return require(current().paths);
}
SecureStore& store() {
    return require(current().store);
}
Machine& machine() {
    return require(current().machine);
}
EventLog& eventLog() {
    return require(current().eventLog);
}

} // namespace platform
