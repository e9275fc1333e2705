#pragma once

#include <cstdint>

// The Windows event log through advapi32's classic calls (OpenEventLogW,
// ReadEventLogW, CloseEventLog), shaped after them so that the Windows backend
// is a thin pass-through: records arrive in the caller's buffer in the
// EVENTLOGRECORD layout, one after the other. Every failing call returns
// 0/false and sets the error that lastError() reads, per thread. A read may
// wait for the event log service: make it on the worker thread.
namespace platform {

using EventLogHandle = std::uintptr_t; // 0 means failure

namespace event_log_read {
constexpr std::uint32_t Sequential = 0x1;
constexpr std::uint32_t Seek = 0x2;
constexpr std::uint32_t Forwards = 0x4;
constexpr std::uint32_t Backwards = 0x8;
} // namespace event_log_read

namespace event_log_error {
constexpr std::uint32_t HandleEof = 38; // no record left in the reading's direction
constexpr std::uint32_t InvalidParameter = 87;
constexpr std::uint32_t InsufficientBuffer = 122;
// The event log service does not run.
constexpr std::uint32_t RpcServerUnavailable = 1722;
} // namespace event_log_error

namespace event_type {
constexpr std::uint16_t Error = 0x1;
constexpr std::uint16_t Warning = 0x2;
constexpr std::uint16_t Information = 0x4;
} // namespace event_type

// The "LfLe" signature that every record carries in `reserved`.
constexpr std::uint32_t EventLogRecordSignature = 0x654c664c;

// EVENTLOGRECORD's fixed part. The record goes on, within `length` bytes:
// the source name and the computer name (NUL-terminated UTF-16), the user's
// SID at userSidOffset, the insertion strings (NUL-terminated UTF-16, one
// after the other) at stringOffset, the event's data at dataOffset, and
// `length` again in its last four bytes. Offsets count from the record's start.
struct EventLogRecordHeader {
    std::uint32_t length;
    std::uint32_t reserved;
    std::uint32_t recordNumber;
    std::uint32_t timeGenerated; // seconds since 1970-01-01 UTC
    std::uint32_t timeWritten;
    std::uint32_t eventId; // the message's qualifiers in the high word
    std::uint16_t eventType;
    std::uint16_t numStrings;
    std::uint16_t eventCategory;
    std::uint16_t reservedFlags;
    std::uint32_t closingRecordNumber;
    std::uint32_t stringOffset;
    std::uint32_t userSidLength;
    std::uint32_t userSidOffset;
    std::uint32_t dataLength;
    std::uint32_t dataOffset;
};

class EventLog {
public:
    virtual ~EventLog() = default;

    // OpenEventLogW on this machine: "System" opens the System log; a name
    // that is no log's opens the Application log, as on Windows.
    virtual EventLogHandle openEventLog(const char16_t* sourceName) = 0;
    // ReadEventLogW: as many whole records as fit, from the handle's position
    // (Sequential) or from recordOffset (Seek), Forwards or Backwards. A
    // buffer too small for the next record fails with 122 and sets
    // *minimumBytesNeeded; a read past the last record fails with 38.
    virtual bool readEventLog(EventLogHandle log, std::uint32_t readFlags,
                              std::uint32_t recordOffset, void* buffer, std::uint32_t bufferSize,
                              std::uint32_t* bytesRead, std::uint32_t* minimumBytesNeeded) = 0;
    virtual bool closeEventLog(EventLogHandle log) = 0;
    virtual std::uint32_t lastError() const = 0;
};

// Owns one event log handle and closes it when it goes out of scope.
class ScopedEventLog {
public:
    ScopedEventLog(EventLog& log, EventLogHandle handle) : log_(log), handle_(handle) {}
    ~ScopedEventLog() {
        if (handle_ != 0) {
            log_.closeEventLog(handle_);
        }
    }
    ScopedEventLog(const ScopedEventLog&) = delete;
    ScopedEventLog& operator=(const ScopedEventLog&) = delete;

    EventLogHandle get() const { return handle_; }
    explicit operator bool() const { return handle_ != 0; }

private:
    EventLog& log_;
    EventLogHandle handle_;
};

} // namespace platform
