#pragma once

#include "../scm.h"
#include "sim_root.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sys/types.h>

namespace sim {

// Time as the simulated SCM sees it: its waits for a service's answer and the
// delays of recovery actions. Tests replace it so that no wait lasts 30 s.
class ScmClock {
public:
    virtual ~ScmClock() = default;
    virtual std::chrono::system_clock::time_point now() const {
        return std::chrono::system_clock::now();
    }
    virtual void sleep(std::chrono::milliseconds duration);
};

// A Service Control Manager over the machine's file-backed service registry
// (<sim root>/scm/services/<key>.json). Handles live in this process; the
// registry and the running services are shared by every process of the machine.
// A standard user gets only the rights Windows gives one; anything more fails
// with access denied (5). As on Windows, StartServiceW waits for the service to
// connect and ControlService for its handler, each up to 30 s (1053 past
// that), and a service whose process ends without reporting stopped is
// restarted by its recovery actions (noticed at the next call about it).
class SimScm : public platform::Scm {
public:
    explicit SimScm(SimRoot root, std::shared_ptr<ScmClock> clock = std::make_shared<ScmClock>())
        : root_(std::move(root)), clock_(std::move(clock)) {}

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

    // How long StartServiceW and ControlService wait for the service.
    static constexpr std::chrono::seconds ServiceRequestLimit{30};

private:
    struct Handle {
        bool isManager = false;
        std::uint32_t access = 0;
        std::string serviceName;
    };

    bool fail(std::uint32_t code);
    platform::ScHandle fail0(std::uint32_t code);
    std::optional<Handle> serviceHandle(platform::ScHandle handle, std::uint32_t neededAccess);
    std::optional<Handle> managerHandle(platform::ScHandle handle, std::uint32_t neededAccess);
    // The handle when it is of the asked kind and holds the needed rights; 6 or 5 otherwise.
    std::optional<Handle> handleOfKind(platform::ScHandle handle, bool isManager,
                                       std::uint32_t neededAccess);
    std::optional<nlohmann::json> loadRecord(const std::string& serviceName) const;
    void saveRecord(const nlohmann::json& record) const;
    bool nameInUse(const std::string& name, const std::string& displayName) const;
    void removeIfDeletable(const std::string& serviceName);
    platform::ScHandle newHandle(Handle handle);
    bool launch(const nlohmann::json& record, pid_t* pid);
    bool waitForReport(const std::string& serviceName, pid_t pid,
                       std::uint32_t reportsBefore) const;
    void superviseService(const std::string& serviceName);
    void recordFailure(const nlohmann::json& record);

    SimRoot root_;
    std::shared_ptr<ScmClock> clock_;
    std::mutex handlesMutex_;
    std::map<platform::ScHandle, Handle> handles_;
    platform::ScHandle nextHandle_ = 0x10000;
    // GetLastError is per thread.
    static thread_local std::uint32_t lastError_;
};

// The registry record of a service, as the simulated SCM keeps it.
std::optional<nlohmann::json> readServiceRecord(const SimRoot& root,
                                                const std::string& serviceName);

} // namespace sim
