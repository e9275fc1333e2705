/*
 * Forwards event log calls to advapi32 and remembers the error code of the last one that failed.
 * Records are never converted: the compile-time checks prove that the portable header, flags and
 * codes equal the Windows ones, so the caller's buffer and flags go straight to ReadEventLogW. The
 * three calls pass their result through succeeded, which fills the per-thread code that lastError
 * returns.
 */
#include "win32_event_log.h"

#include <windows.h>
#include <cstddef>

using namespace platform;

namespace win32 {
namespace {

// Compares offset and size, because a field at the right offset but of another width would still
// be misread.
#define TALVORA_SAME_FIELD(ourField, theirField)                                                   \
    static_assert(                                                                                 \
        offsetof(EventLogRecordHeader, ourField) == offsetof(EVENTLOGRECORD, theirField) &&        \
            sizeof(EventLogRecordHeader::ourField) == sizeof(EVENTLOGRECORD::theirField),          \
        "EventLogRecordHeader::" #ourField " must lie where EVENTLOGRECORD::" #theirField " does")

// Equal total sizes rule out an extra field at the end that the checks by field would not notice.
static_assert(sizeof(EventLogRecordHeader) == sizeof(EVENTLOGRECORD));
TALVORA_SAME_FIELD(length, Length);
TALVORA_SAME_FIELD(reserved, Reserved);
TALVORA_SAME_FIELD(recordNumber, RecordNumber);
TALVORA_SAME_FIELD(timeGenerated, TimeGenerated);
TALVORA_SAME_FIELD(timeWritten, TimeWritten);
TALVORA_SAME_FIELD(eventId, EventID);
TALVORA_SAME_FIELD(eventType, EventType);
TALVORA_SAME_FIELD(numStrings, NumStrings);
TALVORA_SAME_FIELD(eventCategory, EventCategory);
TALVORA_SAME_FIELD(reservedFlags, ReservedFlags);
TALVORA_SAME_FIELD(closingRecordNumber, ClosingRecordNumber);
TALVORA_SAME_FIELD(stringOffset, StringOffset);
TALVORA_SAME_FIELD(userSidLength, UserSidLength);
TALVORA_SAME_FIELD(userSidOffset, UserSidOffset);
TALVORA_SAME_FIELD(dataLength, DataLength);
TALVORA_SAME_FIELD(dataOffset, DataOffset);

#undef TALVORA_SAME_FIELD

// Flags and error codes cross this layer as plain numbers, so a differing value would change the
// meaning of a call without any compile error.
static_assert(event_log_read::Sequential == EVENTLOG_SEQUENTIAL_READ);
static_assert(event_log_read::Seek == EVENTLOG_SEEK_READ);
static_assert(event_log_read::Forwards == EVENTLOG_FORWARDS_READ);
static_assert(event_log_read::Backwards == EVENTLOG_BACKWARDS_READ);
static_assert(event_log_error::HandleEof == ERROR_HANDLE_EOF);
static_assert(event_log_error::InsufficientBuffer == ERROR_INSUFFICIENT_BUFFER);
static_assert(event_log_error::RpcServerUnavailable == RPC_S_SERVER_UNAVAILABLE);
static_assert(event_type::Error == EVENTLOG_ERROR_TYPE);
static_assert(sizeof(EventLogHandle) == sizeof(HANDLE));

HANDLE native(EventLogHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

} // namespace

// Kept per thread as GetLastError is, and shared by all objects of this class on that thread.
thread_local std::uint32_t Win32EventLog::lastError_ = 0;

// Must run directly after the Windows call, before another call can change the code. A success
// leaves the earlier code in place, so lastError means something only after a failure.
bool Win32EventLog::succeeded(bool result) {
    if (!result) {
        lastError_ = GetLastError();
    }
    return result;
}

EventLogHandle Win32EventLog::openEventLog(const char16_t* sourceName) {
    const HANDLE log = OpenEventLogW(nullptr, reinterpret_cast<const wchar_t*>(sourceName));
    succeeded(log != nullptr);
    return reinterpret_cast<EventLogHandle>(log);
}

bool Win32EventLog::readEventLog(EventLogHandle log, std::uint32_t readFlags,
                                 std::uint32_t recordOffset, void* buffer, std::uint32_t bufferSize,
                                 std::uint32_t* bytesRead, std::uint32_t* minimumBytesNeeded) {
    // DWORD is unsigned long here, so the counts go through DWORDs of their own.
    DWORD read = 0;
    DWORD needed = 0;
    const bool result = succeeded(
        ReadEventLogW(native(log), readFlags, recordOffset, buffer, bufferSize, &read, &needed));
    // Filled on failure too: after ERROR_INSUFFICIENT_BUFFER the needed size tells the caller how
    // large a buffer to retry with. Either pointer may be null.
    if (bytesRead) {
        *bytesRead = read;
    }
    if (minimumBytesNeeded) {
        *minimumBytesNeeded = needed;
    }
    return result;
}

bool Win32EventLog::closeEventLog(EventLogHandle log) {
    return succeeded(CloseEventLog(native(log)));
}

} // namespace win32
