#pragma once

#include "../event_log.h"
#include "sim_root.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The simulated machine's event logs: <sim root>/eventlog/<log>.jsonl, one
// event a line, numbered from 1 in the order they were written, shared by
// every process of the machine. The machine setting "eventLogService"
// ("running" or "stopped") says whether the event log service runs; while it
// is stopped, opening a log fails with 1722, as on Windows.
namespace sim {

struct EventRecord {
    std::uint32_t timeGenerated = 0; // seconds since 1970-01-01 UTC
    std::uint32_t eventId = 0;       // with its qualifiers
    std::uint16_t eventType = 0;
    std::string source;
    std::vector<std::string> strings; // UTF-8
    std::string data;                 // raw bytes
};

// Appends the event to the named log ("System", "Application").
void reportEvent(const SimRoot& root, const std::string& logName, const EventRecord& event);
// The events of the named log, oldest first.
std::vector<EventRecord> readEvents(const SimRoot& root, const std::string& logName);

// What the Service Control Manager writes to the System log when a service's
// process ended without reporting stopped: 7031 with the recovery action it
// takes (failure number, delay, action number), 7034 when it takes none. The
// first string is the display name, the data the service name in UTF-16.
struct ServiceCrash {
    std::string serviceName;
    std::string displayName;
    int failures = 1;
    // The restart's delay in milliseconds and the action's number (from 1).
    std::optional<std::pair<std::uint32_t, std::size_t>> restart;
    std::chrono::system_clock::time_point time;
};
void reportServiceCrash(const SimRoot& root, const ServiceCrash& crash);

class SimEventLog : public platform::EventLog {
public:
    explicit SimEventLog(SimRoot root) : root_(std::move(root)) {}

    platform::EventLogHandle openEventLog(const char16_t* sourceName) override;
    bool readEventLog(platform::EventLogHandle log, std::uint32_t readFlags,
                      std::uint32_t recordOffset, void* buffer, std::uint32_t bufferSize,
                      std::uint32_t* bytesRead, std::uint32_t* minimumBytesNeeded) override;
    bool closeEventLog(platform::EventLogHandle log) override;
    std::uint32_t lastError() const override { return lastError_; }

private:
    struct Reading {
        std::string logName;
        // The number of the record that a sequential read takes next; none
        // before the first read.
        std::optional<std::int64_t> next;
    };

    bool fail(std::uint32_t code);

    SimRoot root_;
    std::mutex mutex_;
    std::map<platform::EventLogHandle, Reading> readings_;
    platform::EventLogHandle nextHandle_ = 0x20000;
    static thread_local std::uint32_t lastError_;
};

} // namespace sim
