#include "win32_scm.h"

#include <windows.h>
#include <cstddef>

using namespace platform;

namespace win32 {
namespace {

// Compares offset and size of one field pair, and names both fields in the compile error. Sizes
// alone would miss two swapped fields of equal width.
#define TALVORA_SAME_FIELD(Ours, Theirs, ourField, theirField)                                     \
    static_assert(offsetof(Ours, ourField) == offsetof(Theirs, theirField) &&                      \
                      sizeof(Ours::ourField) == sizeof(Theirs::theirField),                        \
                  #Ours "::" #ourField " must lie where " #Theirs "::" #theirField " does")

// The size check complements the field checks: a record shorter than the Windows one would let the
// API write past its end.
static_assert(sizeof(ServiceStatusRecord) == sizeof(SERVICE_STATUS));
TALVORA_SAME_FIELD(ServiceStatusRecord, SERVICE_STATUS, serviceType, dwServiceType);
TALVORA_SAME_FIELD(ServiceStatusRecord, SERVICE_STATUS, currentState, dwCurrentState);
TALVORA_SAME_FIELD(ServiceStatusRecord, SERVICE_STATUS, controlsAccepted, dwControlsAccepted);
TALVORA_SAME_FIELD(ServiceStatusRecord, SERVICE_STATUS, win32ExitCode, dwWin32ExitCode);
TALVORA_SAME_FIELD(ServiceStatusRecord, SERVICE_STATUS, serviceSpecificExitCode,
                   dwServiceSpecificExitCode);
TALVORA_SAME_FIELD(ServiceStatusRecord, SERVICE_STATUS, checkPoint, dwCheckPoint);
TALVORA_SAME_FIELD(ServiceStatusRecord, SERVICE_STATUS, waitHint, dwWaitHint);

static_assert(sizeof(ServiceStatusProcessRecord) == sizeof(SERVICE_STATUS_PROCESS));
TALVORA_SAME_FIELD(ServiceStatusProcessRecord, SERVICE_STATUS_PROCESS, currentState,
                   dwCurrentState);
TALVORA_SAME_FIELD(ServiceStatusProcessRecord, SERVICE_STATUS_PROCESS, win32ExitCode,
                   dwWin32ExitCode);
TALVORA_SAME_FIELD(ServiceStatusProcessRecord, SERVICE_STATUS_PROCESS, processId, dwProcessId);
TALVORA_SAME_FIELD(ServiceStatusProcessRecord, SERVICE_STATUS_PROCESS, serviceFlags,
                   dwServiceFlags);

// Padding has to agree as well. In a 64-bit build the three leading DWORDs end at 12 but
// binaryPathName lies at 16, and tagId at 32 is followed by dependencies at 40.
static_assert(sizeof(ServiceConfigRecord) == sizeof(QUERY_SERVICE_CONFIGW));
TALVORA_SAME_FIELD(ServiceConfigRecord, QUERY_SERVICE_CONFIGW, serviceType, dwServiceType);
TALVORA_SAME_FIELD(ServiceConfigRecord, QUERY_SERVICE_CONFIGW, startType, dwStartType);
TALVORA_SAME_FIELD(ServiceConfigRecord, QUERY_SERVICE_CONFIGW, errorControl, dwErrorControl);
TALVORA_SAME_FIELD(ServiceConfigRecord, QUERY_SERVICE_CONFIGW, binaryPathName, lpBinaryPathName);
TALVORA_SAME_FIELD(ServiceConfigRecord, QUERY_SERVICE_CONFIGW, loadOrderGroup, lpLoadOrderGroup);
TALVORA_SAME_FIELD(ServiceConfigRecord, QUERY_SERVICE_CONFIGW, tagId, dwTagId);
TALVORA_SAME_FIELD(ServiceConfigRecord, QUERY_SERVICE_CONFIGW, dependencies, lpDependencies);
TALVORA_SAME_FIELD(ServiceConfigRecord, QUERY_SERVICE_CONFIGW, serviceStartName,
                   lpServiceStartName);
TALVORA_SAME_FIELD(ServiceConfigRecord, QUERY_SERVICE_CONFIGW, displayName, lpDisplayName);

static_assert(sizeof(ServiceDescriptionRecord) == sizeof(SERVICE_DESCRIPTIONW));
TALVORA_SAME_FIELD(ServiceDescriptionRecord, SERVICE_DESCRIPTIONW, description, lpDescription);

static_assert(sizeof(DelayedAutoStartRecord) == sizeof(SERVICE_DELAYED_AUTO_START_INFO));
TALVORA_SAME_FIELD(DelayedAutoStartRecord, SERVICE_DELAYED_AUTO_START_INFO, delayedAutostart,
                   fDelayedAutostart);

// The failure actions are passed as an array, so the element size matters too: a difference would
// shift every entry after the first.
static_assert(sizeof(ScActionRecord) == sizeof(SC_ACTION));
TALVORA_SAME_FIELD(ScActionRecord, SC_ACTION, type, Type);
TALVORA_SAME_FIELD(ScActionRecord, SC_ACTION, delay, Delay);

static_assert(sizeof(FailureActionsRecord) == sizeof(SERVICE_FAILURE_ACTIONSW));
TALVORA_SAME_FIELD(FailureActionsRecord, SERVICE_FAILURE_ACTIONSW, resetPeriod, dwResetPeriod);
TALVORA_SAME_FIELD(FailureActionsRecord, SERVICE_FAILURE_ACTIONSW, rebootMessage, lpRebootMsg);
TALVORA_SAME_FIELD(FailureActionsRecord, SERVICE_FAILURE_ACTIONSW, command, lpCommand);
TALVORA_SAME_FIELD(FailureActionsRecord, SERVICE_FAILURE_ACTIONSW, actionCount, cActions);
TALVORA_SAME_FIELD(FailureActionsRecord, SERVICE_FAILURE_ACTIONSW, actions, lpsaActions);

#undef TALVORA_SAME_FIELD

// Holds on Windows, where wchar_t is 16 bits wide; the text pointer cast below depends on it.
static_assert(sizeof(wchar_t) == sizeof(char16_t));
// A handle must survive the round trip through ScHandle without losing bits.
static_assert(sizeof(ScHandle) == sizeof(SC_HANDLE));

static_assert(scm_access::ManagerAllAccess == SC_MANAGER_ALL_ACCESS);
static_assert(scm_access::ServiceAllAccess == SERVICE_ALL_ACCESS);
static_assert(scm_access::Delete == DELETE);
static_assert(scm_error::ProcessAborted == ERROR_PROCESS_ABORTED);
static_assert(service_config2::Description == SERVICE_CONFIG_DESCRIPTION);
static_assert(service_config2::DelayedAutoStartInfo == SERVICE_CONFIG_DELAYED_AUTO_START_INFO);
static_assert(service_config2::FailureActions == SERVICE_CONFIG_FAILURE_ACTIONS);

SC_HANDLE native(ScHandle handle) {
    return reinterpret_cast<SC_HANDLE>(handle);
}

// Changes only the pointer type: nothing is copied, and null stays null.
const wchar_t* native(const char16_t* text) {
    return reinterpret_cast<const wchar_t*>(text);
}

} // namespace

// One value per thread, like GetLastError itself, so calls on different threads do not overwrite
// each other's error.
thread_local std::uint32_t Win32Scm::lastError_ = 0;

// Must directly wrap the API call, because any Windows call in between could replace the last
// error. Success leaves lastError_ as it was, so the value means something only after a failure.
bool Win32Scm::succeeded(bool result) {
    if (!result) {
        lastError_ = GetLastError();
    }
    return result;
}

// A null handle is how these open and create calls report failure. It is returned as a zero
// ScHandle, with the error already saved.
ScHandle Win32Scm::opened(void* handle) {
    succeeded(handle != nullptr);
    return reinterpret_cast<ScHandle>(handle);
}

ScHandle Win32Scm::openScManager(std::uint32_t desiredAccess) {
    // The two nulls select the local machine and its active services database.
    return opened(OpenSCManagerW(nullptr, nullptr, desiredAccess));
}

ScHandle Win32Scm::openService(ScHandle manager, const char16_t* serviceName,
                               std::uint32_t desiredAccess) {
    return opened(OpenServiceW(native(manager), native(serviceName), desiredAccess));
}

bool Win32Scm::queryServiceStatus(ScHandle service, ServiceStatusRecord* status) {
    return succeeded(
        QueryServiceStatus(native(service), reinterpret_cast<SERVICE_STATUS*>(status)));
}

bool Win32Scm::queryServiceStatusProcess(ScHandle service, ServiceStatusProcessRecord* status) {
    DWORD needed = 0;
    return succeeded(QueryServiceStatusEx(native(service), SC_STATUS_PROCESS_INFO,
                                          reinterpret_cast<BYTE*>(status),
                                          sizeof(SERVICE_STATUS_PROCESS), &needed));
}

bool Win32Scm::queryServiceConfig(ScHandle service, void* buffer, std::uint32_t bufferSize,
                                  std::uint32_t* bytesNeeded) {
    // DWORD is unsigned long here, so the count goes through a DWORD of its own.
    DWORD needed = bytesNeeded ? *bytesNeeded : 0;
    // A buffer that is too small makes the call fail but still fills in the size required, so a
    // caller can ask for the size first and then repeat the call. The strings in the filled record
    // point into the same buffer, which must therefore outlive their use.
    const bool result =
        succeeded(QueryServiceConfigW(native(service), static_cast<QUERY_SERVICE_CONFIGW*>(buffer),
                                      bufferSize, bytesNeeded ? &needed : nullptr));
    // Copied back on failure as well, since that is when the caller needs the size.
    if (bytesNeeded) {
        *bytesNeeded = needed;
    }
    return result;
}

bool Win32Scm::startService(ScHandle service) {
    // No start arguments are passed. Success means the start was accepted, not that the service is
    // already running, so its state has to be queried afterwards.
    return succeeded(StartServiceW(native(service), 0, nullptr));
}

bool Win32Scm::controlService(ScHandle service, std::uint32_t control,
                              ServiceStatusRecord* status) {
    return succeeded(
        ControlService(native(service), control, reinterpret_cast<SERVICE_STATUS*>(status)));
}

ScHandle Win32Scm::createService(ScHandle manager, const CreateServiceArgs& args) {
    // The trailing nulls leave out the load order group, tag, dependencies, account and password.
    // With no account given, the service runs as LocalSystem.
    return opened(CreateServiceW(native(manager), native(args.serviceName),
                                 native(args.displayName), args.desiredAccess, args.serviceType,
                                 args.startType, args.errorControl, native(args.binaryPathName),
                                 nullptr, nullptr, nullptr, nullptr, nullptr));
}

bool Win32Scm::deleteService(ScHandle service) {
    // Windows only marks the service for deletion; it disappears once it has stopped and all open
    // handles to it are closed.
    return succeeded(DeleteService(native(service)));
}

bool Win32Scm::changeServiceConfig2(ScHandle service, std::uint32_t infoLevel, const void* info) {
    // The Windows signature takes a non-const pointer although it only reads the data, hence the
    // cast. The record type behind info must match infoLevel, as nothing here checks it.
    return succeeded(ChangeServiceConfig2W(native(service), infoLevel, const_cast<void*>(info)));
}

bool Win32Scm::queryServiceConfig2(ScHandle service, std::uint32_t infoLevel, void* buffer,
                                   std::uint32_t bufferSize, std::uint32_t* bytesNeeded) {
    // Uses a separate DWORD for the same reason as queryServiceConfig: uint32_t and DWORD are
    // distinct types of equal size, so their pointers do not convert.
    DWORD needed = bytesNeeded ? *bytesNeeded : 0;
    const bool result =
        succeeded(QueryServiceConfig2W(native(service), infoLevel, static_cast<BYTE*>(buffer),
                                       bufferSize, bytesNeeded ? &needed : nullptr));
    if (bytesNeeded) {
        *bytesNeeded = needed;
    }
    return result;
}

bool Win32Scm::closeServiceHandle(ScHandle handle) {
    // Serves both manager and service handles. A failed close also replaces the saved error, so
    // read an earlier one before closing.
    return succeeded(CloseServiceHandle(native(handle)));
}

} // namespace win32
