/*
 * Builds the simulated scm, paths, store, machine and event log backends over one root and
 * installs them as the platform's, with the root taken from the environment.
 */
#include "sim_backends.h"

#include "sim_event_log.h"
#include "sim_machine.h"
#include "sim_paths.h"
#include "sim_scm.h"
#include "sim_secure_store.h"

namespace sim {

platform::Backends makeBackends(const SimRoot& root) {
    // Done first, so that the backends are constructed over a root already created.
    root.ensureCreated();
    platform::Backends backends;
    backends.scm = std::make_unique<SimScm>(root);
    backends.paths = std::make_unique<SimPaths>(root);
    backends.store = std::make_unique<SimSecureStore>(root);
    backends.machine = std::make_unique<SimMachine>(root);
    backends.eventLog = std::make_unique<SimEventLog>(root);
    return backends;
}

} // namespace sim

namespace platform {

void installDefault() {
    install(sim::makeBackends(sim::SimRoot::fromEnvironment()));
}

} // namespace platform
