#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "../scm.h"
#include "sim_root.h"

namespace sim {

// A Service Control Manager over the machine's file-backed service registry
// (<sim root>/scm/services/<key>.json). Handles live in this process; the
// registry and the running services are shared by every process of the machine.
// A standard user gets only the rights Windows gives one; anything more fails
// with access denied (5).
class SimScm : public platform::Scm {
public:
    explicit SimScm(SimRoot root) : root_(std::move(root)) {}

    platform::ScHandle openScManager(std::uint32_t desiredAccess) override;
    platform::ScHandle openService(platform::ScHandle manager, const char16_t* serviceName,
                                   std::uint32_t desiredAccess) override;
    bool queryServiceStatus(platform::ScHandle service, platform::ServiceStatusRecord* status) override;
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
    bool closeServiceHandle(platform::ScHandle handle) override;
    std::uint32_t lastError() const override { return lastError_; }

private:
    struct Handle {
        bool isManager = false;
        std::uint32_t access = 0;
        std::string serviceName;
    };

    bool fail(std::uint32_t code);
    platform::ScHandle fail0(std::uint32_t code);
    const Handle* serviceHandle(platform::ScHandle handle, std::uint32_t neededAccess);
    std::optional<nlohmann::json> loadRecord(const std::string& serviceName) const;
    void saveRecord(const nlohmann::json& record) const;
    void removeIfDeletable(const std::string& serviceName);
    platform::ScHandle newHandle(Handle handle);

    SimRoot root_;
    std::map<platform::ScHandle, Handle> handles_;
    platform::ScHandle nextHandle_ = 0x10000;
    std::uint32_t lastError_ = 0;
};

// The registry record of a service, as the simulated SCM keeps it.
std::optional<nlohmann::json> readServiceRecord(const SimRoot& root, const std::string& serviceName);

} // namespace sim
