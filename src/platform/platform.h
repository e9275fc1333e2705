#pragma once

#include "event_log.h"
#include "machine.h"
#include "paths.h"
#include "scm.h"
#include "secure_store.h"

#include <memory>

// The process-wide backends, chosen once at start-up (installDefault) and
// replaced by tests.
namespace platform {

struct Backends {
    std::unique_ptr<Scm> scm;
    std::unique_ptr<Paths> paths;
    std::unique_ptr<SecureStore> store;
    std::unique_ptr<Machine> machine;
    std::unique_ptr<EventLog> eventLog;
};

// Installs the backends of this build: Win32 on Windows, the simulated machine elsewhere.
void installDefault();
// Replaces the backends and returns the previous ones.
Backends install(Backends backends);

Scm& scm();
Paths& paths();
SecureStore& store();
Machine& machine();
EventLog& eventLog();

} // namespace platform
