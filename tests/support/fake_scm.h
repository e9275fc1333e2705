#pragma once

#include "platform/platform.h"
#include "platform/scm.h"
#include "support/test_machine.h"

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

// An in-memory SCM for what the simulated machine cannot produce on demand: a
// service pending forever, an SCM that refuses, a call refused with a chosen
// code. It records the access masks asked for and the order of the closes.
class FakeScm : public platform::Scm {
public:
    // Behaviour.
    std::optional<std::uint32_t> managerError;
    int managerOpensBeforeError = 0; // successful opens before managerError applies
    bool registered = true;
    bool leftoverRegistration = false; // opens with DELETE succeed though not registered
    std::uint32_t deniedServiceAccess = 0;
    std::optional<std::uint32_t> openServiceError;
    std::deque<std::uint32_t> states = {
        platform::service_state::Stopped}; // one per query, the last repeats
    bool queryFails = false;
    std::optional<std::uint32_t> startError;
    std::optional<std::uint32_t> controlError;
    std::optional<std::uint32_t> createError;
    std::set<std::uint32_t> refusedConfigLevels;

    // Observations.
    std::vector<std::uint32_t> managerAccesses;
    std::vector<std::uint32_t> serviceAccesses;
    int managersClosedBeforeTheirServices = 0;
    int queryCount = 0;
    int startCount = 0;
    int controlCount = 0;
    int deleteCount = 0;
    std::vector<std::thread::id> blockingCallThreads; // of startService and controlService
    std::vector<std::uint32_t> configLevels;
    std::optional<std::u16string> createdBinaryPath;
    std::optional<std::uint32_t> createdAccess;

    int openHandles() const { return int(handles_.size()); }

    platform::ScHandle openScManager(std::uint32_t desiredAccess) override;
    platform::ScHandle openService(platform::ScHandle manager, const char16_t* serviceName,
                                   std::uint32_t desiredAccess) override;
    bool queryServiceStatus(platform::ScHandle service,
                            platform::ServiceStatusRecord* status) override;
    bool queryServiceStatusProcess(platform::ScHandle service,
                                   platform::ServiceStatusProcessRecord* status) override;
    bool queryServiceConfig(platform::ScHandle service, void* buffer, std::uint32_t bufferSize,
                            std::uint32_t* bytesNeeded) override;
    bool startService(platform::ScHandle service) override;
    bool controlService(platform::ScHandle service, std::uint32_t control,
                        platform::ServiceStatusRecord* status) override;
    platform::ScHandle createService(platform::ScHandle manager,
                                     const platform::CreateServiceArgs& args) override;
    bool deleteService(platform::ScHandle service) override;
    bool changeServiceConfig2(platform::ScHandle service, std::uint32_t infoLevel,
                              const void* info) override;
    bool queryServiceConfig2(platform::ScHandle service, std::uint32_t infoLevel, void* buffer,
                             std::uint32_t bufferSize, std::uint32_t* bytesNeeded) override;
    bool closeServiceHandle(platform::ScHandle handle) override;
    std::uint32_t lastError() const override { return lastError_; }

private:
    platform::ScHandle fail(std::uint32_t code);
    platform::ScHandle newHandle(platform::ScHandle manager);

    std::map<platform::ScHandle, platform::ScHandle>
        handles_; // handle -> its manager handle (0 for a manager)
    platform::ScHandle next_ = 100;
    std::uint32_t lastError_ = 0;
};

// Puts a FakeScm in place of the simulated machine's SCM for its lifetime; the
// rest of the machine (store, paths, tools) stays the simulated one.
class FakeScmInstalled {
public:
    explicit FakeScmInstalled(const test_support::TestMachine& machine);
    ~FakeScmInstalled();

    FakeScm& operator*() const { return *scm_; }
    FakeScm* operator->() const { return scm_; }

private:
    FakeScm* scm_;
    platform::Backends previous_;
};
