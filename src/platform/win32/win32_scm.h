#pragma once

#include "../scm.h"

namespace win32 {

// advapi32's Service Control Manager, call for call. The records of scm.h have
// the Windows layouts, so buffers go straight through.
class Win32Scm : public platform::Scm {
public:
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
    // Keeps GetLastError of a failed call, before anything else can change it.
    bool succeeded(bool result);
    platform::ScHandle opened(void* handle);

    // GetLastError is per thread; so is its copy.
    static thread_local std::uint32_t lastError_;
};

} // namespace win32
