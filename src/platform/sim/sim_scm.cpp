/*
 * Implements the service control manager calls on top of files in the machine folder: a JSON
 * record for a service's configuration, with separate files for its run state and its recovery
 * state. Handles live in the memory of one SimScm object, while the files are shared with other
 * processes. A call checks its handle and rights first, then loads the record, and where the live
 * state matters runs superviseService, which notices crashes and launches due restarts. Starting a
 * service launches a detached process and waits for its first report; stopping sends SIGTERM and
 * waits for one more. A failing call stores a per-thread error code and returns false or 0.
 */
#include "sim_scm.h"

#include "../utf.h"
#include "sim_event_log.h"
#include "sim_paths.h"
#include "sim_service_channel.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace platform;

namespace sim {
namespace {

// What a user without administrator rights may ask of the manager. One requested bit outside this
// mask makes openScManager refuse the whole request.
constexpr std::uint32_t StandardUserManagerRights =
    scm_access::ManagerConnect | scm_access::ManagerEnumerateService |
    scm_access::ManagerQueryLockStatus | scm_access::ReadControl;
// The same limit for openService. Starting, stopping, reconfiguring and deleting are left out, so
// a standard user can look at a service but gets no handle that could change it.
constexpr std::uint32_t StandardUserServiceRights =
    scm_access::ServiceQueryConfig | scm_access::ServiceQueryStatus |
    scm_access::ServiceEnumerateDependents | scm_access::ServiceInterrogate |
    scm_access::ServiceUserDefinedControl | scm_access::ReadControl;

fs::path recordFile(const SimRoot& root, const std::string& serviceName) {
    // The file is named by the key, not by the caller's spelling, so spellings with the same key
    // reach one record. The spelling given at creation stays in the record's "name" field.
    return root.servicesFolder() / (serviceKey(serviceName) + ".json");
}

// Null becomes an empty string, so a caller that must tell the two apart has to test the pointer
// first.
std::string fromUtf16(const char16_t* text) {
    return text ? toUtf8(text) : std::string();
}

// The executable part of a registered command line: the quoted text, or for an
// unquoted line the shortest prefix ending at a space that names a file.
std::string executableOf(const std::string& commandLine, const SimPaths& paths) {
    if (!commandLine.empty() && commandLine.front() == '"') {
        const auto close = commandLine.find('"', 1);
        // The count is close - 1 because the text starts at index 1: for "a.exe" in quotes, the
        // closing quote is at 6 and five characters are taken. Without a closing quote the rest of
        // the line is taken.
        return commandLine.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    // For C:\Program Files\App\app.exe -k, this tries C:\Program first, then C:\Program
    // Files\App\app.exe. A folder does not count as a match.
    for (auto space = commandLine.find(' '); space != std::string::npos;
         space = commandLine.find(' ', space + 1)) {
        std::error_code ec;
        if (fs::is_regular_file(paths.toHost(commandLine.substr(0, space)), ec)) {
            return commandLine.substr(0, space);
        }
    }
    // Reached when the line has no space or no prefix names a file. The whole line is then taken
    // as the path, unchecked; a wrong one shows up as the error of execve.
    return commandLine;
}

// Writes a decimal number into buffer without allocating (used between fork and exec).
std::size_t formatDecimal(char* buffer, long value) {
    char digits[24];
    std::size_t count = 0;
    // Digits come out last one first and are then reversed: 407 gives 7, 0, 4 and is written as
    // 407, returning 3. The do-while makes zero give one digit. No terminator is written, and
    // value must not be negative.
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (std::size_t i = 0; i < count; ++i) {
        buffer[i] = digits[count - 1 - i];
    }
    return count;
}

// Starts the executable as a process detached from this one (double fork, new
// session), so it outlives the manager as a service does. The new process
// writes its run state (start pending, no report yet) before it runs the
// executable. Returns 0 or the errno of the failed start.
int launchDetached(const fs::path& executable, const SimRoot& root,
                   const std::string& serviceName) {
    // Everything that allocates is prepared before the fork. In the child of a threaded process,
    // another thread's copy of the allocator lock may be held forever, so the child makes do with
    // plain system calls on these buffers.
    const std::string exe = executable.string();
    const std::string stateFile = runStateFile(root, serviceName).string();
    // It sits beside the final file, so the rename in the child replaces the state in one step.
    const std::string stateTemp = stateFile + ".launch";
    const std::string rootEnv = "TALVORA_SIM_ROOT=" + root.folder().string();
    const std::string serviceEnv = "TALVORA_SIM_SERVICE=" + serviceName;
    const fs::path system32 = root.drivesFolder() / "c" / "Windows" / "System32";
    fs::create_directories(system32);
    fs::create_directories(root.runFolder());
    const std::string workDir = system32.string();

    std::vector<std::string> environment;
    // Inherited values of the two variables are dropped before the new ones are added. With
    // duplicates, it would be up to the reader which one it finds.
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (text.rfind("TALVORA_SIM_ROOT=", 0) != 0 && text.rfind("TALVORA_SIM_SERVICE=", 0) != 0) {
            environment.push_back(text);
        }
    }
    environment.push_back(rootEnv);
    environment.push_back(serviceEnv);
    // These pointers refer to the strings inside environment, which must not change or grow once
    // they are taken.
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (auto& text : environment) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);
    // The process gets its own path as the sole argument. It learns its machine and its service
    // name from the two environment variables.
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};

    int errorPipe[2];
    // The pipe tells a good start from a failed one. A successful execve closes the write end, so
    // the parent reads end of file; a failed one sends its errno first.
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        return errno;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(errorPipe[0]);
        ::close(errorPipe[1]);
        return error;
    }
    if (child == 0) {
        ::close(errorPipe[0]);
        ::setsid();
        // The process in the middle exits at once, so the parent's waitpid returns quickly, and
        // the service is handed to another parent that reaps it. The manager is never left with a
        // zombie that would still look alive.
        const pid_t service = ::fork();
        if (service != 0) {
            ::_exit(service < 0 ? 1 : 0);
        }
        // The standard streams go to /dev/null. The close_range below marks the other descriptors
        // close-on-exec instead of closing them, because the error pipe is still needed if execve
        // fails.
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, 0);
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
        // A service inherits none of the manager's handles.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        if (::chdir(workDir.c_str()) != 0) {
            // The working folder is only a convenience; the service still starts.
        }
        // The JSON is put together by hand; its opening is 7 characters long. Process 4321 writes
        // {"pid":4321,"state":2,"reports":0}, and even the longest pid fits in 64 bytes.
        char state[64] = "{\"pid\":";
        std::size_t length = 7;
        length += formatDecimal(state + length, ::getpid());
        const char tail[] = ",\"state\":2,\"reports\":0}";
        std::memcpy(state + length, tail, sizeof(tail) - 1);
        length += sizeof(tail) - 1;
        // The state must be in place before execve. The parent wakes up when execve succeeds, and
        // launch then reads the new pid from this file.
        const int fd = ::open(stateTemp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            ssize_t ignored = ::write(fd, state, length);
            (void)ignored;
            ::close(fd);
            ::rename(stateTemp.c_str(), stateFile.c_str());
        }
        ::execve(exe.c_str(), argv, envp.data());
        // Saved first, because unlink may overwrite errno. The state file is removed so that a
        // failed start does not leave a service that looks start pending.
        const int error = errno;
        ::unlink(stateFile.c_str());
        ssize_t ignored = ::write(errorPipe[1], &error, sizeof(error));
        (void)ignored;
        ::_exit(127);
    }
    ::close(errorPipe[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    int execError = 0;
    // This blocks until execve succeeds or fails. The parent had to close its own write end above,
    // or end of file would never come.
    const ssize_t n = ::read(errorPipe[0], &execError, sizeof(execError));
    ::close(errorPipe[0]);
    return n == static_cast<ssize_t>(sizeof(execError)) ? execError : 0;
}

constexpr auto AnswerPollInterval = std::chrono::milliseconds(20);

// Ends a process that did not connect in time, as the SCM does.
void endProcess(pid_t pid) {
    ::kill(pid, SIGKILL);
    // The process is not a child of this one, so waitpid cannot be used. Polling gives it up to
    // 400 times 5 ms, two seconds, to disappear.
    for (int i = 0; i < 400 && processAlive(pid); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Display names go through the same key as service names, so that nameInUse can compare one kind
// with the other.
std::string lowerAscii(const std::string& text) {
    return serviceKey(text);
}

// Kept apart from the run state, which a newly launched process overwrites, so that the failure
// count survives a restart.
fs::path recoveryFile(const SimRoot& root, const std::string& serviceName) {
    return root.runFolder() / (serviceKey(serviceName) + ".recovery");
}

// Wall-clock time is used because the value is stored in a file and compared later, possibly by
// another process.
std::int64_t millisecondsOf(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

nlohmann::json readRecovery(const SimRoot& root, const std::string& serviceName) {
    // A recovery file that cannot be read or parsed is treated like a missing one: no failures and
    // no restart planned. A damaged file therefore does not make status queries fail.
    try {
        std::error_code ec;
        if (fs::exists(recoveryFile(root, serviceName), ec)) {
            return nlohmann::json::parse(readWholeFile(recoveryFile(root, serviceName)));
        }
    } catch (const std::exception&) {
    }
    return {{"failures", 0}, {"lastFailureAt", nullptr}, {"restartAt", nullptr}};
}

std::uint32_t windowsErrorOfExec(int error) {
    switch (error) {
    case ENOENT:
        return 2; // ERROR_FILE_NOT_FOUND
    case EACCES:
        // ERROR_ACCESS_DENIED
        return 5;
    case ENOEXEC:
        return 193; // ERROR_BAD_EXE_FORMAT
    default:
        // ERROR_SERVICE_REQUEST_TIMEOUT. It also covers a failed pipe2 or fork, whose errno takes
        // the same path as that of execve.
        return 1053;
    }
}

} // namespace

// Like GetLastError, this has meaning only right after a call that failed. Success does not clear
// it, and a restart that fails inside a successful query can still set it.
thread_local std::uint32_t SimScm::lastError_ = 0;

void ScmClock::sleep(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

// Gives nullopt when there is no record file, which callers report as a service that does not
// exist. A file that exists but is not valid JSON throws instead.
std::optional<nlohmann::json> readServiceRecord(const SimRoot& root,
                                                const std::string& serviceName) {
    const fs::path file = recordFile(root, serviceName);
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        return std::nullopt;
    }
    return nlohmann::json::parse(readWholeFile(file));
}

// The result is fixed at false, so a call can set the error and leave in one return statement.
// fail0 does the same for calls that return a handle, where 0 means failure.
bool SimScm::fail(std::uint32_t code) {
    lastError_ = code;
    return false;
}

ScHandle SimScm::fail0(std::uint32_t code) {
    lastError_ = code;
    return 0;
}

ScHandle SimScm::newHandle(Handle handle) {
    const std::lock_guard lock(handlesMutex_);
    const ScHandle id = nextHandle_;
    // Ids go up and are not handed out again after a close, so a stale handle is reported as
    // invalid and does not reach another service.
    nextHandle_ += 4;
    handles_.emplace(id, std::move(handle));
    return id;
}

std::optional<nlohmann::json> SimScm::loadRecord(const std::string& serviceName) const {
    return readServiceRecord(root_, serviceName);
}

// The whole record is replaced, so callers load it, change it and pass it back complete. Fields
// left out would be lost.
void SimScm::saveRecord(const nlohmann::json& record) const {
    writeFileAtomically(recordFile(root_, record.at("name").get<std::string>()), record.dump(2));
}

ScHandle SimScm::openScManager(std::uint32_t desiredAccess) {
    // The machine may be used without any setup, so opening the manager creates it when needed.
    root_.ensureCreated();
    if (!root_.isAdministrator() && (desiredAccess & ~StandardUserManagerRights) != 0) {
        return fail0(scm_error::AccessDenied);
    }
    // A manager handle carries an empty service name, and closeServiceHandle relies on that to
    // tell that no service is involved.
    return newHandle({true, desiredAccess, {}});
}

std::optional<SimScm::Handle> SimScm::managerHandle(ScHandle handle, std::uint32_t neededAccess) {
    return handleOfKind(handle, true, neededAccess);
}

std::optional<SimScm::Handle> SimScm::serviceHandle(ScHandle handle, std::uint32_t neededAccess) {
    return handleOfKind(handle, false, neededAccess);
}

std::optional<SimScm::Handle> SimScm::handleOfKind(ScHandle handle, bool isManager,
                                                   std::uint32_t neededAccess) {
    const std::lock_guard lock(handlesMutex_);
    const auto found = handles_.find(handle);
    // A service handle given where a manager handle is needed, or the reverse, is as invalid as an
    // unknown one.
    if (found == handles_.end() || found->second.isManager != isManager) {
        fail(scm_error::InvalidHandle);
        return std::nullopt;
    }
    // All the needed bits must have been granted when the handle was opened. The user's rights are
    // not looked at again here.
    if ((found->second.access & neededAccess) != neededAccess) {
        fail(scm_error::AccessDenied);
        return std::nullopt;
    }
    // Returned as a copy, so the caller can go on without the lock even if another thread closes
    // the handle meanwhile.
    return found->second;
}

ScHandle SimScm::openService(ScHandle manager, const char16_t* serviceName,
                             std::uint32_t desiredAccess) {
    if (!managerHandle(manager, scm_access::ManagerConnect)) {
        return 0;
    }
    if (!serviceName) {
        return fail0(scm_error::InvalidParameter);
    }
    const std::string name = fromUtf16(serviceName);
    // Done before the lookup, so a service marked for deletion whose process has since ended is
    // reported as missing and is not opened again.
    removeIfDeletable(name);
    const auto record = loadRecord(name);
    if (!record) {
        return fail0(scm_error::ServiceDoesNotExist);
    }
    // Rights come after existence: a standard user who asks for too much on an unknown name is
    // told that the service does not exist.
    if (!root_.isAdministrator() && (desiredAccess & ~StandardUserServiceRights) != 0) {
        return fail0(scm_error::AccessDenied);
    }
    superviseService(name);
    // The handle keeps the recorded spelling of the name, not the one the caller typed.
    return newHandle({false, desiredAccess, record->at("name").get<std::string>()});
}

// The status is the first part of the status with the process.
bool SimScm::queryServiceStatus(ScHandle service, ServiceStatusRecord* status) {
    ServiceStatusProcessRecord full;
    // A null status is passed on as null, so the handle is still checked first and the missing
    // pointer is then reported as an invalid parameter.
    if (!queryServiceStatusProcess(service, status ? &full : nullptr)) {
        return false;
    }
    *status = {full.serviceType,
               full.currentState,
               full.controlsAccepted,
               full.win32ExitCode,
               full.serviceSpecificExitCode,
               full.checkPoint,
               full.waitHint};
    return true;
}

bool SimScm::queryServiceStatusProcess(ScHandle service, ServiceStatusProcessRecord* status) {
    const auto handle = serviceHandle(service, scm_access::ServiceQueryStatus);
    if (!handle) {
        return false;
    }
    if (!status) {
        return fail(scm_error::InvalidParameter);
    }
    // Must come before the state is read, so that a crash or a restart that has fallen due shows
    // in this answer.
    superviseService(handle->serviceName);
    *status = {};
    status->serviceType = ServiceWin32OwnProcess;
    const ServiceRunState run = readServiceRunState(root_, handle->serviceName);
    status->currentState = run.state;
    // A stopped service reports its last exit code and leaves the process id at 0. After a crash
    // that code is ProcessAborted, written by superviseService.
    if (run.state == service_state::Stopped) {
        if (const auto record = readServiceRunRecord(root_, handle->serviceName)) {
            status->win32ExitCode = record->win32ExitCode;
        }
    } else {
        status->processId = static_cast<std::uint32_t>(run.pid);
    }
    return true;
}

bool SimScm::queryServiceConfig(ScHandle service, void* buffer, std::uint32_t bufferSize,
                                std::uint32_t* bytesNeeded) {
    const auto handle = serviceHandle(service, scm_access::ServiceQueryConfig);
    if (!handle) {
        return false;
    }
    const auto record = loadRecord(handle->serviceName);
    if (!record) {
        return fail(scm_error::ServiceDoesNotExist);
    }
    const std::u16string strings[] = {toUtf16(record->value("binaryPathName", "")), toUtf16(""),
                                      toUtf16(""),
                                      toUtf16(record->value("serviceStartName", "LocalSystem")),
                                      toUtf16(record->value("displayName", ""))};
    // This sum must match what place writes below. A display name of three letters adds (3 + 1) *
    // 2 = 8 bytes, and an empty string still adds 2 for its terminator.
    std::size_t needed = sizeof(ServiceConfigRecord);
    for (const auto& text : strings) {
        needed += (text.size() + 1) * sizeof(char16_t);
    }
    // The dependencies field is a double-NUL-terminated list.
    needed += sizeof(char16_t);
    if (!bytesNeeded) {
        return fail(scm_error::InvalidParameter);
    }
    // Callers can pass a null buffer to learn the size, then call again. bytesNeeded is written in
    // this case alone.
    if (!buffer || bufferSize < needed) {
        *bytesNeeded = static_cast<std::uint32_t>(needed);
        return fail(scm_error::InsufficientBuffer);
    }
    auto* config = static_cast<ServiceConfigRecord*>(buffer);
    // The strings are packed right behind the structure, and its pointers lead into the caller's
    // own buffer, so they are valid for as long as that buffer is.
    auto* cursor = reinterpret_cast<char16_t*>(config + 1);
    auto place = [&cursor](const std::u16string& text, std::size_t extraNul) {
        char16_t* start = cursor;
        std::memcpy(cursor, text.c_str(), (text.size() + 1) * sizeof(char16_t));
        cursor += text.size() + 1;
        for (std::size_t i = 0; i < extraNul; ++i) {
            *cursor++ = u'\0';
        }
        return start;
    };
    // The defaults here and below serve records that lack the field, such as ones written by hand.
    config->serviceType = record->value("serviceType", ServiceWin32OwnProcess);
    config->startType = record->value("startType", ServiceDemandStart);
    config->errorControl = record->value("errorControl", ServiceErrorNormal);
    config->binaryPathName = place(strings[0], 0);
    config->loadOrderGroup = place(strings[1], 0);
    config->tagId = 0;
    // The extra NUL ends the list after its empty string; it is the one added to needed above.
    config->dependencies = place(strings[2], 1);
    config->serviceStartName = place(strings[3], 0);
    config->displayName = place(strings[4], 0);
    return true;
}

bool SimScm::launch(const nlohmann::json& record, pid_t* pid) {
    const std::string name = record.at("name").get<std::string>();
    SimPaths paths(root_);
    fs::path executable;
    try {
        executable = paths.toHost(executableOf(record.value("binaryPathName", ""), paths));
    } catch (const std::invalid_argument&) {
        // ERROR_FILE_NOT_FOUND: a path that cannot be mapped to the machine's drives is treated as
        // a missing file.
        return fail(2);
    }
    const int error = launchDetached(executable, root_, name);
    if (error != 0) {
        return fail(windowsErrorOfExec(error));
    }
    // The service is a grandchild, so no fork in this process returned its pid. It is read from
    // the state that the service wrote before execve.
    const auto run = readServiceRunRecord(root_, name);
    *pid = run ? run->pid : 0;
    return true;
}

// Waits until the process has reported more than reportsBefore times (its
// connection, or its handler's answer); false when it ended first or the
// limit passed.
bool SimScm::waitForReport(const std::string& serviceName, pid_t pid,
                           std::uint32_t reportsBefore) const {
    const auto deadline = clock_->now() + ServiceRequestLimit;
    for (;;) {
        const auto run = readServiceRunRecord(root_, serviceName);
        // The pid must match too, so that a report left by an earlier run or made by another one
        // is not taken for this process's answer.
        if (run && run->pid == pid && run->reports > reportsBefore) {
            return true;
        }
        // Tested after the report, so a process that answered and then ended at once still counts
        // as having answered.
        if (!processAlive(pid) || clock_->now() >= deadline) {
            return false;
        }
        // The pause goes through the same clock as the deadline, so both follow the same time.
        clock_->sleep(AnswerPollInterval);
    }
}

bool SimScm::startService(ScHandle service) {
    const auto handle = serviceHandle(service, scm_access::ServiceStart);
    if (!handle) {
        return false;
    }
    const std::string name = handle->serviceName;
    const auto record = loadRecord(name);
    if (!record) {
        return fail(scm_error::ServiceDoesNotExist);
    }
    if (record->value("deletePending", false)) {
        return fail(scm_error::ServiceMarkedForDelete);
    }
    // A crash not yet noticed becomes a stopped state here, so the service can be started. A
    // restart that was due is carried out instead, and the call then ends with
    // ServiceAlreadyRunning.
    superviseService(name);
    if (readServiceRunState(root_, name).state != service_state::Stopped) {
        return fail(scm_error::ServiceAlreadyRunning);
    }
    pid_t pid = 0;
    if (!launch(*record, &pid)) {
        return false;
    }
    // The launched process begins with 0 reports, so its first one, the connection, ends the wait.
    if (!waitForReport(name, pid, 0)) {
        // Not a service, or it crashed before it connected: the SCM gives up on it.
        endProcess(pid);
        // With pid 0 and no reports, superviseService does not take this for a crash, so a failed
        // start triggers no recovery action.
        writeServiceRunRecord(root_, name,
                              {0, service_state::Stopped, 0, scm_error::ServiceRequestTimeout});
        return fail(scm_error::ServiceRequestTimeout);
    }
    return true;
}

bool SimScm::controlService(ScHandle service, std::uint32_t control, ServiceStatusRecord* status) {
    // The needed right depends on the control. Controls other than stop are refused below, but a
    // handle without the right gets AccessDenied first.
    const auto handle = serviceHandle(service, control == service_control::Stop
                                                   ? scm_access::ServiceStop
                                                   : scm_access::ServiceUserDefinedControl);
    if (!handle) {
        return false;
    }
    if (control != service_control::Stop) {
        return fail(scm_error::InvalidServiceControl);
    }
    superviseService(handle->serviceName);
    const auto run = readServiceRunRecord(root_, handle->serviceName);
    const bool alive = run && processAlive(run->pid);
    // The recorded state is believed only while the process lives. One that died while marked as
    // running counts as stopped.
    const std::uint32_t current = alive ? run->state : service_state::Stopped;
    // Filled before the checks below, so the caller learns the current state even when the control
    // is refused.
    if (status) {
        *status = {};
        status->serviceType = ServiceWin32OwnProcess;
        status->currentState = current;
    }
    if (current == service_state::Stopped) {
        return fail(scm_error::ServiceNotActive);
    }
    // A service that is starting or already stopping takes no stop request; the caller has to wait
    // and try again.
    if (current != service_state::Running) {
        return fail(scm_error::ServiceCannotAcceptControl);
    }
    // The report count in run was read before this signal, so an answer that arrives before the
    // wait begins is not missed: after 3 reports, the wait ends at the 4th.
    if (::kill(run->pid, SIGTERM) != 0) {
        return fail(scm_error::ServiceNotActive);
    }
    // ControlService returns once the handler has answered, with the state
    // that the service reported (stop pending, as a rule).
    const bool answered = waitForReport(handle->serviceName, run->pid, run->reports);
    const ServiceRunState after = readServiceRunState(root_, handle->serviceName);
    // A service that ended without a further report has still stopped, so that counts as success.
    if (!answered && after.state != service_state::Stopped) {
        return fail(scm_error::ServiceRequestTimeout);
    }
    if (status) {
        status->currentState = after.state;
    }
    return true;
}

// Service names and display names share one case-insensitive namespace.
bool SimScm::nameInUse(const std::string& name, const std::string& displayName) const {
    const std::string names[] = {lowerAscii(name), lowerAscii(displayName)};
    std::error_code ec;
    // If the folder cannot be listed, the loop does not run and the name counts as free. Records
    // that cannot be parsed are passed over.
    for (const auto& entry : fs::directory_iterator(root_.servicesFolder(), ec)) {
        try {
            const auto other = nlohmann::json::parse(readWholeFile(entry.path()));
            const std::string otherName = lowerAscii(other.value("name", ""));
            const std::string otherDisplay = lowerAscii(other.value("displayName", ""));
            if (otherName == names[0]) {
                continue; // the same service: 1073, decided by the caller
            }
            // Both new names are compared with both existing ones, so a new service name equal to
            // another service's display name is also a clash.
            for (const auto& text : names) {
                if (text == otherName || text == otherDisplay) {
                    return true;
                }
            }
        } catch (const std::exception&) {
        }
    }
    return false;
}

ScHandle SimScm::createService(ScHandle manager, const CreateServiceArgs& args) {
    if (!managerHandle(manager, scm_access::ManagerCreateService)) {
        return 0;
    }
    if (!args.serviceName || !args.binaryPathName || *args.serviceName == u'\0') {
        return fail0(scm_error::InvalidParameter);
    }
    const std::string name = fromUtf16(args.serviceName);
    if (name.find_first_of("/\\") != std::string::npos || name.size() > 256) {
        return fail0(123); // ERROR_INVALID_NAME
    }
    const std::string displayName = args.displayName ? fromUtf16(args.displayName) : name;
    // Frees the name if an earlier service was marked for deletion and nothing holds it any more.
    // Otherwise the creation would fail below with ServiceMarkedForDelete.
    removeIfDeletable(name);
    if (const auto existing = loadRecord(name)) {
        return fail0(existing->value("deletePending", false) ? scm_error::ServiceMarkedForDelete
                                                             : scm_error::ServiceExists);
    }
    if (nameInUse(name, displayName)) {
        return fail0(scm_error::DuplicateServiceName);
    }
    // The null description and failureActions mean "never set": queryServiceConfig2 returns them
    // as a null pointer and as an empty list of actions.
    const nlohmann::json record = {
        {"name", name},
        {"displayName", displayName},
        {"binaryPathName", fromUtf16(args.binaryPathName)},
        {"serviceType", args.serviceType},
        {"startType", args.startType},
        {"errorControl", args.errorControl},
        {"serviceStartName", "LocalSystem"},
        {"description", nullptr},
        {"delayedAutoStart", false},
        {"failureActions", nullptr},
        {"deletePending", false},
    };
    saveRecord(record);
    // The new handle gets whatever rights were asked for; the right to create services was the
    // check.
    return newHandle({false, args.desiredAccess, name});
}

bool SimScm::deleteService(ScHandle service) {
    const auto handle = serviceHandle(service, scm_access::Delete);
    if (!handle) {
        return false;
    }
    auto record = loadRecord(handle->serviceName);
    if (!record) {
        return fail(scm_error::ServiceDoesNotExist);
    }
    if (record->value("deletePending", false)) {
        return fail(scm_error::ServiceMarkedForDelete);
    }
    (*record)["deletePending"] = true;
    // The service is only marked here. The caller's own handle still holds it, so the record goes
    // at the earliest when that handle is closed.
    saveRecord(*record);
    return true;
}

bool SimScm::changeServiceConfig2(ScHandle service, std::uint32_t infoLevel, const void* info) {
    const auto handle = serviceHandle(service, scm_access::ServiceChangeConfig);
    if (!handle) {
        return false;
    }
    auto record = loadRecord(handle->serviceName);
    if (!record) {
        return fail(scm_error::ServiceDoesNotExist);
    }
    if (!info) {
        return fail(scm_error::InvalidParameter);
    }
    switch (infoLevel) {
    case service_config2::Description: {
        const auto* description = static_cast<const ServiceDescriptionRecord*>(info);
        // A null pointer leaves the stored description as it is, while an empty string replaces
        // it.
        if (description->description) {
            (*record)["description"] = fromUtf16(description->description);
        }
        break;
    }
    case service_config2::DelayedAutoStartInfo:
        (*record)["delayedAutoStart"] =
            static_cast<const DelayedAutoStartRecord*>(info)->delayedAutostart != 0;
        break;
    case service_config2::FailureActions: {
        const auto* actions = static_cast<const FailureActionsRecord*>(info);
        nlohmann::json list = nlohmann::json::array();
        // With a null array the list stays empty, whatever the count says. The settings are
        // replaced as a whole, not merged with the earlier ones.
        for (std::uint32_t i = 0; actions->actions && i < actions->actionCount; ++i) {
            list.push_back(
                {{"type", actions->actions[i].type}, {"delay", actions->actions[i].delay}});
        }
        (*record)["failureActions"] = {
            {"resetPeriod", actions->resetPeriod},
            {"rebootMessage", actions->rebootMessage
                                  ? nlohmann::json(fromUtf16(actions->rebootMessage))
                                  : nlohmann::json()},
            {"command",
             actions->command ? nlohmann::json(fromUtf16(actions->command)) : nlohmann::json()},
            {"actions", list},
        };
        break;
    }
    default:
        // Leaves before saveRecord, so an unknown level changes nothing on disk.
        return fail(scm_error::InvalidLevel);
    }
    saveRecord(*record);
    return true;
}

bool SimScm::queryServiceConfig2(ScHandle service, std::uint32_t infoLevel, void* buffer,
                                 std::uint32_t bufferSize, std::uint32_t* bytesNeeded) {
    const auto handle = serviceHandle(service, scm_access::ServiceQueryConfig);
    if (!handle) {
        return false;
    }
    const auto record = loadRecord(handle->serviceName);
    if (!record) {
        return fail(scm_error::ServiceDoesNotExist);
    }
    if (!bytesNeeded) {
        return fail(scm_error::InvalidParameter);
    }
    // Keeps "no text" apart from "empty text": the first takes no bytes and gives a null pointer,
    // the second takes one terminator and gives a valid pointer.
    auto stringOf = [](const nlohmann::json& value) {
        return value.is_string() ? std::optional(toUtf16(value.get<std::string>())) : std::nullopt;
    };
    auto bytesOf = [](const std::optional<std::u16string>& text) {
        return text ? (text->size() + 1) * sizeof(char16_t) : 0;
    };
    auto place = [](char16_t*& cursor, const std::optional<std::u16string>& text) -> char16_t* {
        if (!text) {
            return nullptr;
        }
        char16_t* start = cursor;
        std::memcpy(cursor, text->c_str(), (text->size() + 1) * sizeof(char16_t));
        cursor += text->size() + 1;
        return start;
    };
    // The required size is stored only when the buffer is missing or too small; on success
    // bytesNeeded is left untouched.
    auto tooSmall = [&](std::size_t needed) {
        if (!buffer || bufferSize < needed) {
            *bytesNeeded = static_cast<std::uint32_t>(needed);
            return true;
        }
        return false;
    };
    switch (infoLevel) {
    case service_config2::Description: {
        const auto description = stringOf(record->value("description", nlohmann::json()));
        const std::size_t needed = sizeof(ServiceDescriptionRecord) + bytesOf(description);
        if (tooSmall(needed)) {
            return fail(scm_error::InsufficientBuffer);
        }
        auto* info = static_cast<ServiceDescriptionRecord*>(buffer);
        auto* cursor = reinterpret_cast<char16_t*>(info + 1);
        info->description = place(cursor, description);
        return true;
    }
    case service_config2::DelayedAutoStartInfo: {
        if (tooSmall(sizeof(DelayedAutoStartRecord))) {
            return fail(scm_error::InsufficientBuffer);
        }
        static_cast<DelayedAutoStartRecord*>(buffer)->delayedAutostart =
            record->value("delayedAutoStart", false) ? 1 : 0;
        return true;
    }
    case service_config2::FailureActions: {
        const nlohmann::json failure = record->value("failureActions", nlohmann::json());
        const nlohmann::json actions =
            failure.is_object() ? failure.at("actions") : nlohmann::json::array();
        const auto rebootMessage =
            failure.is_object() ? stringOf(failure.at("rebootMessage")) : std::nullopt;
        const auto command = failure.is_object() ? stringOf(failure.at("command")) : std::nullopt;
        // The layout is the structure, then the actions, then the texts. This size must match the
        // writes below: a command of "ab" adds (2 + 1) * 2 = 6 bytes, a missing one adds none.
        const std::size_t needed = sizeof(FailureActionsRecord) +
                                   actions.size() * sizeof(ScActionRecord) +
                                   bytesOf(rebootMessage) + bytesOf(command);
        if (tooSmall(needed)) {
            return fail(scm_error::InsufficientBuffer);
        }
        auto* info = static_cast<FailureActionsRecord*>(buffer);
        // The actions come before the texts because a text of odd length would leave them
        // misaligned.
        auto* list = reinterpret_cast<ScActionRecord*>(info + 1);
        info->resetPeriod = failure.is_object() ? failure.value("resetPeriod", 0U) : 0;
        info->actionCount = static_cast<std::uint32_t>(actions.size());
        info->actions = actions.empty() ? nullptr : list;
        for (std::size_t i = 0; i < actions.size(); ++i) {
            list[i] = {actions[i].at("type").get<std::uint32_t>(),
                       actions[i].at("delay").get<std::uint32_t>()};
        }
        // The texts start just past the last action, or right behind the structure when there is
        // none.
        auto* cursor = reinterpret_cast<char16_t*>(list + actions.size());
        info->rebootMessage = place(cursor, rebootMessage);
        info->command = place(cursor, command);
        return true;
    }
    default:
        return fail(scm_error::InvalidLevel);
    }
}

bool SimScm::closeServiceHandle(ScHandle handle) {
    // The name is copied out and the lock released before removeIfDeletable runs, because that
    // method takes the same lock.
    std::string serviceName;
    {
        const std::lock_guard lock(handlesMutex_);
        const auto found = handles_.find(handle);
        if (found == handles_.end()) {
            return fail(scm_error::InvalidHandle);
        }
        serviceName = found->second.serviceName;
        handles_.erase(found);
    }
    // Closing the last handle is what can complete a deletion. Manager handles have no name and
    // skip this.
    if (!serviceName.empty()) {
        removeIfDeletable(serviceName);
    }
    return true;
}

// A service marked for deletion goes once no handle of it is open and its
// process has ended.
void SimScm::removeIfDeletable(const std::string& serviceName) {
    const auto record = loadRecord(serviceName);
    if (!record || !record->value("deletePending", false)) {
        return;
    }
    const std::string key = serviceKey(serviceName);
    {
        const std::lock_guard lock(handlesMutex_);
        for (const auto& [id, handle] : handles_) {
            // Compared by key, so a handle opened under another spelling still holds the service.
            if (!handle.isManager && serviceKey(handle.serviceName) == key) {
                return;
            }
        }
    }
    if (readServiceRunState(root_, serviceName).state != service_state::Stopped) {
        return;
    }
    std::error_code ec;
    // If the removal fails, the record stays marked and a later call tries again. The recovery
    // file goes too, so a new service of the same name starts with no failures counted.
    fs::remove(recordFile(root_, serviceName), ec);
    fs::remove(recoveryFile(root_, serviceName), ec);
}

// What the SCM does on its own about a service: notice that its process ended
// without reporting stopped (a failure, which counts toward its recovery
// actions), and carry out a restart whose delay has passed.
void SimScm::superviseService(const std::string& serviceName) {
    const auto record = loadRecord(serviceName);
    if (!record) {
        return;
    }
    const auto run = readServiceRunRecord(root_, serviceName);
    // Pid 0 means that this end was already dealt with. A run without reports is left to
    // startService, which handles processes that never connect.
    if (run && run->pid != 0 && run->reports > 0 && !processAlive(run->pid)) {
        const bool failed = run->state != service_state::Stopped;
        // Storing pid 0 makes the end count once, however many calls follow. A service that had
        // reported stopped keeps its own exit code.
        writeServiceRunRecord(root_, serviceName,
                              {0, service_state::Stopped, 0,
                               failed ? scm_error::ProcessAborted : run->win32ExitCode});
        if (failed) {
            recordFailure(*record);
        }
    }
    // Read after recordFailure, so a restart with a delay of 0 is carried out within this same
    // call.
    nlohmann::json recovery = readRecovery(root_, serviceName);
    if (!recovery.at("restartAt").is_number() ||
        millisecondsOf(clock_->now()) < recovery.at("restartAt").get<std::int64_t>()) {
        return;
    }
    recovery["restartAt"] = nullptr;
    // The plan is cleared on disk before the launch, so later calls do not start the service again
    // for the same failure.
    writeFileAtomically(recoveryFile(root_, serviceName), recovery.dump());
    // The restart is dropped when the service is being deleted or has been started in the
    // meantime.
    if (record->value("deletePending", false) ||
        readServiceRunState(root_, serviceName).state != service_state::Stopped) {
        return;
    }
    pid_t pid = 0;
    // There is no wait for the connection, so a status query that triggers a restart is not held
    // up. A failed launch is not tried again.
    launch(*record, &pid);
}

// Nth failure: action N-1, the last one repeating; the count starts again
// after resetPeriod seconds without failure. The System log tells the
// failure, and the action taken, as Windows' SCM does.
void SimScm::recordFailure(const nlohmann::json& record) {
    const std::string name = record.at("name").get<std::string>();
    const nlohmann::json failure = record.value("failureActions", nlohmann::json());
    const bool hasActions = failure.is_object() && !failure.at("actions").empty();
    nlohmann::json recovery = readRecovery(root_, name);
    const auto now = clock_->now();
    const std::int64_t nowMs = millisecondsOf(now);
    // Widened to 64 bits before the multiplication, since a large number of seconds times 1000
    // would overflow 32 bits.
    const std::int64_t resetAfter =
        hasActions ? std::int64_t(failure.value("resetPeriod", 0U)) * 1000 : 0;
    int failures = recovery.value("failures", 0);
    // With a resetPeriod of 60, a failure 60,000 ms after the last one still adds to the count,
    // and one after 60,001 ms starts again at 1. Without actions the count is never reset.
    if (hasActions && recovery.at("lastFailureAt").is_number() &&
        nowMs - recovery.at("lastFailureAt").get<std::int64_t>() > resetAfter) {
        failures = 0;
    }
    ++failures;
    recovery["failures"] = failures;
    recovery["lastFailureAt"] = nowMs;
    recovery["restartAt"] = nullptr;
    ServiceCrash crash{name, record.value("displayName", name), failures, std::nullopt, now};
    if (hasActions) {
        const nlohmann::json& actions = failure.at("actions");
        // With three actions, the 2nd failure gives index 2 and takes actions[1]; the 5th gives
        // index 3 and takes actions[2] again. The index is at least 1, because failures was just
        // raised and the list is not empty.
        const std::size_t index = std::min<std::size_t>(std::size_t(failures), actions.size());
        const nlohmann::json& action = actions[index - 1];
        // Other kinds of action are not carried out: no restart is planned, and the crash is
        // reported without one.
        if (action.at("type").get<std::uint32_t>() == ScActionRestart) {
            const auto delay = action.at("delay").get<std::uint32_t>();
            // The delay is in milliseconds. Nothing waits for it here; the first superviseService
            // call at or after this time does the restart.
            recovery["restartAt"] = nowMs + delay;
            crash.restart = std::pair{delay, index};
        }
    }
    fs::create_directories(root_.runFolder());
    // Saved before the crash is reported, so the count and the planned restart stand whatever
    // happens while the log is written.
    writeFileAtomically(recoveryFile(root_, name), recovery.dump());
    reportServiceCrash(root_, crash);
}

} // namespace sim
