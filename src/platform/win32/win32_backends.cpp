/*
 * Builds one Win32 object for each of the five backend slots and hands the whole set over by
 * value: makeBackends fills it, installDefault passes it to install, and no reference is kept
 * here.
 */
#include "win32_backends.h"

#include "win32_event_log.h"
#include "win32_machine.h"
#include "win32_paths.h"
#include "win32_scm.h"
#include "win32_secure_store.h"

namespace win32 {

platform::Backends makeBackends() {
    platform::Backends backends;
    backends.scm = std::make_unique<Win32Scm>();
    backends.paths = std::make_unique<Win32Paths>();
    backends.store = std::make_unique<Win32SecureStore>();
    backends.machine = std::make_unique<Win32Machine>();
    backends.eventLog = std::make_unique<Win32EventLog>();
    return backends;
}

} // namespace win32

namespace platform {

void installDefault() {
    install(win32::makeBackends());
}

} // namespace platform
