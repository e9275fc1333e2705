/*
 * Keeps event logs as JSON lines and serves them through calls shaped like the Windows event log
 * functions. Writers go through reportEvent, which appends one line; readers go through loadLog,
 * where a line's position gives its record number. An opened handle maps to a Reading that
 * remembers the log and the next record, and readEventLog turns stored events into binary records
 * from there. The mutex guards the handles, while the last error is kept per thread.
 */
#include "sim_event_log.h"

#include "../utf.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using namespace platform;

namespace sim {
namespace {

// The low 16 bits hold the number that Windows displays: 0x1B77 is 7031 and 0x1B7A is 7034.
constexpr std::uint32_t ServiceTerminatedWithAction = 0xC0001B77; // 7031
constexpr std::uint32_t ServiceTerminated = 0xC0001B7A;           // 7034

fs::path logFile(const SimRoot& root, const std::string& logName) {
    return root.folder() / "eventlog" / (logName + ".jsonl");
}

std::string lowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Raw bytes need not be valid UTF-8, which JSON strings require, so they are stored as two digits
// each: the bytes 41 00 become "4100".
std::string hexOf(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 0xF];
    }
    return hex;
}

std::string bytesOfHex(const std::string& hex) {
    std::string bytes;
    // An odd last digit is dropped. Where a pair does not start with a hex digit std::stoi throws,
    // and loadLog then counts the whole line as unreadable.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

// Every line of the log, in order; a line that cannot be read keeps its number.
std::vector<std::optional<EventRecord>> loadLog(const SimRoot& root, const std::string& logName) {
    std::vector<std::optional<EventRecord>> events;
    std::ifstream in(logFile(root, logName));
    std::string line;
    while (std::getline(in, line)) {
        try {
            const nlohmann::json json = nlohmann::json::parse(line);
            EventRecord event;
            event.timeGenerated = json.at("timeGenerated").get<std::uint32_t>();
            event.eventId = json.at("eventId").get<std::uint32_t>();
            event.eventType = json.at("eventType").get<std::uint16_t>();
            event.source = json.at("source").get<std::string>();
            event.strings = json.at("strings").get<std::vector<std::string>>();
            event.data = bytesOfHex(json.value("data", ""));
            events.emplace_back(std::move(event));
        } catch (const std::exception&) {
            events.emplace_back(std::nullopt);
        }
    }
    return events;
}

void appendUtf16(std::string& out, const std::string& text) {
    const std::u16string wide = toUtf16(text);
    // The terminating null is copied too, since readers of a record find the end of each string by
    // it: "AB" takes 6 bytes.
    out.append(reinterpret_cast<const char*>(wide.c_str()), (wide.size() + 1) * sizeof(char16_t));
}

void padToFour(std::string& out) {
    // The outer modulo keeps an aligned size as it is: 58 bytes get 2 more, 56 get none.
    out.append((4 - out.size() % 4) % 4, '\0');
}

// The event as ReadEventLogW gives it: EVENTLOGRECORD and what follows it.
std::string recordBytes(const EventRecord& event, std::uint32_t number,
                        const std::string& computerName) {
    EventLogRecordHeader header{};
    // Reserves the header's room first, so that out.size() is at each step the offset from the
    // record's start. The header itself is copied in at the end, once its fields are known.
    std::string out(sizeof header, '\0');
    appendUtf16(out, event.source);
    appendUtf16(out, computerName);
    padToFour(out);
    // Both offsets are equal because the record carries no user SID: the strings start where it
    // would be.
    header.userSidOffset = std::uint32_t(out.size());
    header.stringOffset = std::uint32_t(out.size());
    for (const std::string& text : event.strings) {
        appendUtf16(out, text);
    }
    header.dataOffset = std::uint32_t(out.size());
    header.dataLength = std::uint32_t(event.data.size());
    out += event.data;
    padToFour(out);
    // The length counts its own trailing copy, which ends the record and lets a reader walk
    // backwards from one record to the previous.
    header.length = std::uint32_t(out.size() + sizeof(std::uint32_t));
    out.append(reinterpret_cast<const char*>(&header.length), sizeof header.length);
    header.reserved = EventLogRecordSignature;
    header.recordNumber = number;
    header.timeGenerated = event.timeGenerated;
    header.timeWritten = event.timeGenerated;
    header.eventId = event.eventId;
    header.eventType = event.eventType;
    header.numStrings = std::uint16_t(event.strings.size());
    std::memcpy(out.data(), &header, sizeof header);
    return out;
}

} // namespace

thread_local std::uint32_t SimEventLog::lastError_ = 0;

void reportEvent(const SimRoot& root, const std::string& logName, const EventRecord& event) {
    const nlohmann::json entry = {{"timeGenerated", event.timeGenerated},
                                  {"eventId", event.eventId},
                                  {"eventType", event.eventType},
                                  {"source", event.source},
                                  {"strings", event.strings},
                                  {"data", hexOf(event.data)}};
    const fs::path file = logFile(root, logName);
    fs::create_directories(file.parent_path());
    // dump() escapes line breaks inside strings, so an event stays on one line and the numbering
    // holds. It throws on text that is not valid UTF-8.
    appendLineLocked(file, entry.dump() + "\n");
}

std::vector<EventRecord> readEvents(const SimRoot& root, const std::string& logName) {
    std::vector<EventRecord> events;
    for (auto& event : loadLog(root, logName)) {
        if (event) {
            events.push_back(std::move(*event));
        }
    }
    return events;
}

void reportServiceCrash(const SimRoot& root, const ServiceCrash& crash) {
    EventRecord event;
    event.timeGenerated = std::uint32_t(
        std::chrono::duration_cast<std::chrono::seconds>(crash.time.time_since_epoch()).count());
    event.eventType = event_type::Error;
    event.source = "Service Control Manager";
    event.strings = {crash.displayName, std::to_string(crash.failures)};
    // With a restart of {60000, 1} the strings become the display name, the failure count,
    // "60000", "1" and the action's text.
    if (crash.restart) {
        event.eventId = ServiceTerminatedWithAction;
        event.strings.push_back(std::to_string(crash.restart->first));
        event.strings.push_back(std::to_string(crash.restart->second));
        event.strings.emplace_back("Redémarrer le service");
    } else {
        event.eventId = ServiceTerminated;
    }
    const std::u16string name = toUtf16(crash.serviceName);
    event.data.assign(reinterpret_cast<const char*>(name.c_str()),
                      (name.size() + 1) * sizeof(char16_t));
    reportEvent(root, "System", event);
}

// Returns false so that a failing call can record its code and return in one statement;
// openEventLog returns 0 instead.
bool SimEventLog::fail(std::uint32_t code) {
    lastError_ = code;
    return false;
}

EventLogHandle SimEventLog::openEventLog(const char16_t* sourceName) {
    if (!sourceName) {
        fail(event_log_error::InvalidParameter);
        return 0;
    }
    if (root_.settings().value("eventLogService", "running") != "running") {
        fail(event_log_error::RpcServerUnavailable);
        return 0;
    }
    const std::string name = lowerAscii(toUtf8(sourceName));
    const std::lock_guard lock(mutex_);
    const EventLogHandle handle = nextHandle_;
    nextHandle_ += 4;
    // As on Windows, a name that matches no log opens Application. Here that is every name but
    // "system", whatever its case.
    readings_.emplace(handle, Reading{name == "system" ? "System" : "Application", std::nullopt});
    return handle;
}

bool SimEventLog::readEventLog(EventLogHandle log, std::uint32_t readFlags,
                               std::uint32_t recordOffset, void* buffer, std::uint32_t bufferSize,
                               std::uint32_t* bytesRead, std::uint32_t* minimumBytesNeeded) {
    const bool sequential = (readFlags & event_log_read::Sequential) != 0;
    const bool seek = (readFlags & event_log_read::Seek) != 0;
    const bool forwards = (readFlags & event_log_read::Forwards) != 0;
    const bool backwards = (readFlags & event_log_read::Backwards) != 0;
    // Exactly one flag of each pair must be set. A null buffer is accepted with size 0, which lets
    // a caller ask for the size it needs.
    if (sequential == seek || forwards == backwards || !bytesRead || !minimumBytesNeeded ||
        (!buffer && bufferSize != 0)) {
        return fail(event_log_error::InvalidParameter);
    }
    const std::lock_guard lock(mutex_);
    const auto reading = readings_.find(log);
    if (reading == readings_.end()) {
        return fail(6); // ERROR_INVALID_HANDLE
    }
    // Loaded again on each read, so events that other processes appended since the last one are
    // seen.
    const std::vector<std::optional<EventRecord>> events = loadLog(root_, reading->second.logName);
    const auto count = std::int64_t(events.size());
    const std::int64_t step = forwards ? 1 : -1;
    std::int64_t number = 0;
    if (seek) {
        number = recordOffset;
    } else if (reading->second.next) {
        number = *reading->second.next;
    } else {
        // A first sequential read starts at the oldest record going forwards and at the newest
        // going backwards.
        number = forwards ? 1 : count;
    }
    const std::string computerName = root_.settings().value("computerName", "");
    *bytesRead = 0;
    *minimumBytesNeeded = 0;
    std::uint32_t written = 0;
    for (; number >= 1 && number <= count; number += step) {
        const auto& event = events[std::size_t(number - 1)];
        if (!event) {
            continue;
        }
        const std::string bytes = recordBytes(*event, std::uint32_t(number), computerName);
        // Records are copied whole. With 300 bytes of room and records of 120, two are written
        // (240) and the third waits for the next read.
        if (written + bytes.size() > bufferSize) {
            // Not even one record fits: the needed size is reported and the position stays put, so
            // the caller can retry with a larger buffer.
            if (written == 0) {
                *minimumBytesNeeded = std::uint32_t(bytes.size());
                return fail(event_log_error::InsufficientBuffer);
            }
            break;
        }
        std::memcpy(static_cast<char*>(buffer) + written, bytes.data(), bytes.size());
        written += std::uint32_t(bytes.size());
    }
    // No readable record was left in this direction, or a seek began outside 1..count.
    if (written == 0) {
        return fail(event_log_error::HandleEof);
    }
    // The first record not copied. A seek sets it too, so a sequential read can continue from
    // there; after the last of 5 records it is 6, where a later event will appear.
    reading->second.next = number;
    *bytesRead = written;
    return true;
}

bool SimEventLog::closeEventLog(EventLogHandle log) {
    const std::lock_guard lock(mutex_);
    if (readings_.erase(log) == 0) {
        return fail(6);
    }
    return true;
}

} // namespace sim
