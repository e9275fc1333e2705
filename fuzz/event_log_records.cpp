// The records of a ReadEventLogW buffer.
#include "services/windows/event_log_records.h"

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray buffer = inputBytes(data, size);
    const QList<EventLogEntry> entries = parseEventLogRecords(buffer);
    qsizetype read = 0;
    for (const EventLogEntry& entry : entries) {
        // Each record holds at least its header, its two names and its length again.
        read += 56 + 4 + 2 * (entry.source.size() + 1) + entry.data.size();
        for (const QString& text : entry.strings) {
            read += 2 * (text.size() + 1);
        }
    }
    require(read <= buffer.size(), "des enregistrements plus longs que la mémoire lue");
    require(parseEventLogRecords(buffer.left(buffer.size() / 2)).size() <= entries.size(),
            "une moitié de la mémoire qui donne plus d'enregistrements que le tout");
    return 0;
}
