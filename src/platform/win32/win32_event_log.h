#pragma once

#include "../event_log.h"

namespace win32 {

// advapi32's classic event log calls, call for call: the header of event_log.h
// has EVENTLOGRECORD's layout, so buffers go straight through.
class Win32EventLog : public platform::EventLog {
public:
    platform::EventLogHandle openEventLog(const char16_t* sourceName) override;
    bool readEventLog(platform::EventLogHandle log, std::uint32_t readFlags,
                      std::uint32_t recordOffset, void* buffer, std::uint32_t bufferSize,
                      std::uint32_t* bytesRead, std::uint32_t* minimumBytesNeeded) override;
    bool closeEventLog(platform::EventLogHandle log) override;
    std::uint32_t lastError() const override { return lastError_; }

private:
    static bool succeeded(bool result);

    static thread_local std::uint32_t lastError_;
};

} // namespace win32
