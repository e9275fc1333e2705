/*
 * Answers service manager calls from the public fields a test sets, and records what was asked in
 * others. Opening a manager or a service adds a handle to a shared map, which later opens and
 * closes check. A refused call stores its code for lastError() and returns 0 or false.
 * FakeScmInstalled swaps this object into otherwise simulated backends and restores the previous
 * ones at the end.
 */
#include "fake_scm.h"

#include "platform/sim/sim_backends.h"

using namespace platform;

// Returns 0, which is never a valid handle, so handle methods can return this call directly.
ScHandle FakeScm::fail(std::uint32_t code) {
    lastError_ = code;
    return 0;
}

ScHandle FakeScm::newHandle(ScHandle manager) {
    const ScHandle handle = next_++;
    handles_[handle] = manager;
    return handle;
}

ScHandle FakeScm::openScManager(std::uint32_t desiredAccess) {
    managerAccesses.push_back(desiredAccess);
    // The counter moves only while managerError is set. With 2, the opens see 2 and 1 and succeed,
    // then the third sees 0 and fails, as do later ones.
    if (managerError && managerOpensBeforeError-- <= 0) {
        return fail(*managerError);
    }
    return newHandle(0);
}

ScHandle FakeScm::openService(ScHandle manager, const char16_t*, std::uint32_t desiredAccess) {
    serviceAccesses.push_back(desiredAccess);
    // A nonzero entry belongs to a service, so a service handle passed as a manager is refused
    // too. Testing count first keeps operator[] from inserting an unknown handle.
    if (!handles_.count(manager) || handles_[manager] != 0) {
        return fail(scm_error::InvalidHandle);
    }
    if (openServiceError) {
        return fail(*openServiceError);
    }
    // The mask must equal Delete exactly; a leftover asked for with further rights counts as
    // missing.
    if (!registered && !(leftoverRegistration && desiredAccess == scm_access::Delete)) {
        return fail(scm_error::ServiceDoesNotExist);
    }
    // One denied bit in the mask is enough to refuse the whole open.
    if ((desiredAccess & deniedServiceAccess) != 0) {
        return fail(scm_error::AccessDenied);
    }
    return newHandle(manager);
}

bool FakeScm::queryServiceStatus(ScHandle, ServiceStatusRecord* status) {
    ++queryCount;
    if (queryFails) {
        fail(scm_error::AccessDenied);
        return false;
    }
    // states must never be empty. With two entries, the first query returns the first, and later
    // ones keep returning the second.
    status->currentState = states.front();
    if (states.size() > 1) {
        states.pop_front();
    }
    return true;
}

bool FakeScm::queryServiceStatusProcess(ScHandle service, ServiceStatusProcessRecord* status) {
    ServiceStatusRecord plain;
    // Goes through the plain query, so both kinds share the state queue, the count and the failure
    // switch.
    if (!queryServiceStatus(service, &plain)) {
        return false;
    }
    *status = {};
    status->currentState = plain.currentState;
    return true;
}

bool FakeScm::queryServiceConfig(ScHandle, void*, std::uint32_t, std::uint32_t*) {
    fail(scm_error::AccessDenied);
    return false;
}

bool FakeScm::startService(ScHandle) {
    ++startCount;
    // Recorded before the error check, so refused calls leave their thread too.
    blockingCallThreads.push_back(std::this_thread::get_id());
    if (startError) {
        fail(*startError);
        return false;
    }
    return true;
}

bool FakeScm::controlService(ScHandle, std::uint32_t, ServiceStatusRecord*) {
    ++controlCount;
    blockingCallThreads.push_back(std::this_thread::get_id());
    if (controlError) {
        fail(*controlError);
        return false;
    }
    return true;
}

ScHandle FakeScm::createService(ScHandle manager, const CreateServiceArgs& args) {
    if (createError) {
        return fail(*createError);
    }
    createdBinaryPath = args.binaryPathName;
    createdAccess = args.desiredAccess;
    // Lets later openService calls find the service just created.
    registered = true;
    return newHandle(manager);
}

bool FakeScm::deleteService(ScHandle) {
    ++deleteCount;
    leftoverRegistration = false;
    return true;
}

bool FakeScm::changeServiceConfig2(ScHandle, std::uint32_t infoLevel, const void*) {
    configLevels.push_back(infoLevel);
    if (refusedConfigLevels.count(infoLevel)) {
        fail(scm_error::AccessDenied);
        return false;
    }
    return true;
}

bool FakeScm::queryServiceConfig2(ScHandle, std::uint32_t, void*, std::uint32_t, std::uint32_t*) {
    fail(scm_error::InvalidLevel);
    return false;
}

bool FakeScm::closeServiceHandle(ScHandle handle) {
    const auto found = handles_.find(handle);
    if (found == handles_.end()) {
        fail(scm_error::InvalidHandle);
        return false;
    }
    // Runs before the erase and counts each service still open: closing manager 100 while 101 and
    // 102 depend on it adds 2.
    for (const auto& [other, manager] : handles_) {
        if (manager == handle) {
            ++managersClosedBeforeTheirServices;
        }
    }
    handles_.erase(found);
    return true;
}

FakeScmInstalled::FakeScmInstalled(const test_support::TestMachine& machine) {
    Backends backends = sim::makeBackends(machine.root());
    auto scm = std::make_unique<FakeScm>();
    // Keeps a plain pointer for the test, because ownership moves to the backends next.
    scm_ = scm.get();
    backends.scm = std::move(scm);
    previous_ = install(std::move(backends));
}

FakeScmInstalled::~FakeScmInstalled() {
    install(std::move(previous_));
}
