#pragma once

#include <cstdint>

// Service Control Manager, shaped after advapi32 so that the Windows backend is
// a thin pass-through. Every failing call returns 0/false and sets the error
// that lastError() reads, as GetLastError does: per thread, so that a call
// made on the worker thread does not disturb the interface thread's error.
// startService and controlService block until the service answers (up to 30 s).
namespace platform {

using ScHandle = std::uintptr_t; // 0 means failure

namespace scm_access {
constexpr std::uint32_t ManagerConnect = 0x0001;
constexpr std::uint32_t ManagerCreateService = 0x0002;
constexpr std::uint32_t ManagerEnumerateService = 0x0004;
constexpr std::uint32_t ManagerQueryLockStatus = 0x0010;
constexpr std::uint32_t ManagerAllAccess = 0xF003F;

constexpr std::uint32_t ServiceQueryConfig = 0x0001;
constexpr std::uint32_t ServiceChangeConfig = 0x0002;
constexpr std::uint32_t ServiceQueryStatus = 0x0004;
constexpr std::uint32_t ServiceEnumerateDependents = 0x0008;
constexpr std::uint32_t ServiceStart = 0x0010;
constexpr std::uint32_t ServiceStop = 0x0020;
constexpr std::uint32_t ServiceInterrogate = 0x0080;
constexpr std::uint32_t ServiceUserDefinedControl = 0x0100;
constexpr std::uint32_t Delete = 0x10000;
constexpr std::uint32_t ReadControl = 0x20000;
constexpr std::uint32_t ServiceAllAccess = 0xF01FF;
} // namespace scm_access

namespace scm_error {
constexpr std::uint32_t AccessDenied = 5;
constexpr std::uint32_t InvalidHandle = 6;
constexpr std::uint32_t InvalidParameter = 87;
constexpr std::uint32_t InsufficientBuffer = 122;
constexpr std::uint32_t InvalidLevel = 124;
constexpr std::uint32_t InvalidServiceControl = 1052;
constexpr std::uint32_t ServiceRequestTimeout = 1053;
constexpr std::uint32_t ServiceAlreadyRunning = 1056;
constexpr std::uint32_t ServiceDoesNotExist = 1060;
constexpr std::uint32_t ServiceCannotAcceptControl = 1061;
constexpr std::uint32_t ServiceNotActive = 1062;
// The exit code that a service's status shows after its process ended without
// reporting stopped.
constexpr std::uint32_t ProcessAborted = 1067;
constexpr std::uint32_t ServiceMarkedForDelete = 1072;
constexpr std::uint32_t ServiceExists = 1073;
constexpr std::uint32_t DuplicateServiceName = 1078;
} // namespace scm_error

namespace service_state {
constexpr std::uint32_t Stopped = 1;
constexpr std::uint32_t StartPending = 2;
constexpr std::uint32_t StopPending = 3;
constexpr std::uint32_t Running = 4;
constexpr std::uint32_t ContinuePending = 5;
constexpr std::uint32_t PausePending = 6;
constexpr std::uint32_t Paused = 7;
} // namespace service_state

namespace service_control {
constexpr std::uint32_t Stop = 1;
}

namespace service_config2 {
constexpr std::uint32_t Description = 1;
constexpr std::uint32_t FailureActions = 2;
constexpr std::uint32_t DelayedAutoStartInfo = 3;
} // namespace service_config2

constexpr std::uint32_t ServiceWin32OwnProcess = 0x10;
constexpr std::uint32_t ServiceDemandStart = 3;
constexpr std::uint32_t ServiceErrorNormal = 1;
constexpr std::uint32_t ScActionRestart = 1;

// The records below have the layout of their Windows counterparts (SERVICE_STATUS,
// QUERY_SERVICE_CONFIGW, SERVICE_DESCRIPTIONW, SERVICE_DELAYED_AUTO_START_INFO,
// SC_ACTION, SERVICE_FAILURE_ACTIONSW) with UTF-16 strings.
struct ServiceStatusRecord {
    std::uint32_t serviceType = 0;
    std::uint32_t currentState = 0;
    std::uint32_t controlsAccepted = 0;
    std::uint32_t win32ExitCode = 0;
    std::uint32_t serviceSpecificExitCode = 0;
    std::uint32_t checkPoint = 0;
    std::uint32_t waitHint = 0;
};

// SERVICE_STATUS_PROCESS, as QueryServiceStatusEx gives it for SC_STATUS_PROCESS_INFO:
// the status above, the process id (0 while the service has no process) and the flags.
struct ServiceStatusProcessRecord {
    std::uint32_t serviceType = 0;
    std::uint32_t currentState = 0;
    std::uint32_t controlsAccepted = 0;
    std::uint32_t win32ExitCode = 0;
    std::uint32_t serviceSpecificExitCode = 0;
    std::uint32_t checkPoint = 0;
    std::uint32_t waitHint = 0;
    std::uint32_t processId = 0;
    std::uint32_t serviceFlags = 0;
};

struct ServiceConfigRecord {
    std::uint32_t serviceType;
    std::uint32_t startType;
    std::uint32_t errorControl;
    char16_t* binaryPathName;
    char16_t* loadOrderGroup;
    std::uint32_t tagId;
    char16_t* dependencies;
    char16_t* serviceStartName;
    char16_t* displayName;
};

struct ServiceDescriptionRecord {
    char16_t* description;
};

struct DelayedAutoStartRecord {
    std::int32_t delayedAutostart;
};

struct ScActionRecord {
    std::uint32_t type;
    std::uint32_t delay;
};

struct FailureActionsRecord {
    std::uint32_t resetPeriod;
    char16_t* rebootMessage;
    char16_t* command;
    std::uint32_t actionCount;
    ScActionRecord* actions;
};

// The arguments of CreateServiceW that the manager sets; the others are null.
struct CreateServiceArgs {
    const char16_t* serviceName;
    const char16_t* displayName;
    std::uint32_t desiredAccess;
    std::uint32_t serviceType;
    std::uint32_t startType;
    std::uint32_t errorControl;
    const char16_t* binaryPathName;
};

class Scm {
public:
    virtual ~Scm() = default;

    virtual ScHandle openScManager(std::uint32_t desiredAccess) = 0;
    virtual ScHandle openService(ScHandle manager, const char16_t* serviceName,
                                 std::uint32_t desiredAccess) = 0;
    virtual bool queryServiceStatus(ScHandle service, ServiceStatusRecord* status) = 0;
    // QueryServiceStatusEx with SC_STATUS_PROCESS_INFO; needs SERVICE_QUERY_STATUS.
    virtual bool queryServiceStatusProcess(ScHandle service,
                                           ServiceStatusProcessRecord* status) = 0;
    // Two-call size protocol: a too small buffer fails with 122 and sets *bytesNeeded.
    virtual bool queryServiceConfig(ScHandle service, void* buffer, std::uint32_t bufferSize,
                                    std::uint32_t* bytesNeeded) = 0;
    virtual bool startService(ScHandle service) = 0;
    virtual bool controlService(ScHandle service, std::uint32_t control,
                                ServiceStatusRecord* status) = 0;
    virtual ScHandle createService(ScHandle manager, const CreateServiceArgs& args) = 0;
    virtual bool deleteService(ScHandle service) = 0;
    virtual bool changeServiceConfig2(ScHandle service, std::uint32_t infoLevel,
                                      const void* info) = 0;
    // QueryServiceConfig2W: the record of infoLevel and its strings, with the
    // same two-call size protocol as queryServiceConfig.
    virtual bool queryServiceConfig2(ScHandle service, std::uint32_t infoLevel, void* buffer,
                                     std::uint32_t bufferSize, std::uint32_t* bytesNeeded) = 0;
    virtual bool closeServiceHandle(ScHandle handle) = 0;
    virtual std::uint32_t lastError() const = 0;
};

// Owns one SCM handle and closes it when it goes out of scope. Declare the
// manager handle before the service handle so the service closes first.
class ScopedScHandle {
public:
    ScopedScHandle(Scm& scm, ScHandle handle) : scm_(scm), handle_(handle) {}
    ~ScopedScHandle() { reset(); }
    ScopedScHandle(const ScopedScHandle&) = delete;
    ScopedScHandle& operator=(const ScopedScHandle&) = delete;

    ScHandle get() const { return handle_; }
    explicit operator bool() const { return handle_ != 0; }
    void reset() {
        if (handle_ != 0) {
            scm_.closeServiceHandle(handle_);
            handle_ = 0;
        }
    }

private:
    Scm& scm_;
    ScHandle handle_;
};

} // namespace platform
