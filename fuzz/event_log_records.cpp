// The records of a ReadEventLogW buffer.
#include "services/windows/event_log_records.h"

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray buffer = inputBytes(data, size);
    const QList<EventLogEntry> entries = parseEventLogRecords(buffer);
    // A record holds at least its header and its length again, and what it
    // gives lies within it (its parts may overlap: they are offsets).
    require(entries.size() * 60 <= buffer.size(),
            "plus d'enregistrements que la mémoire n'en tient");
    for (const EventLogEntry& entry : entries) {
        require(entry.data.size() + 60 <= buffer.size(), "des données plus longues que la mémoire");
        require(2 * (entry.source.size() + 1) + 60 <= buffer.size(),
                "un nom de source plus long que la mémoire");
        for (const QString& text : entry.strings) {
            require(2 * (text.size() + 1) + 60 <= buffer.size(),
                    "un texte plus long que la mémoire");
        }
    }
    require(parseEventLogRecords(buffer.left(buffer.size() / 2)).size() <= entries.size(),
            "une moitié de la mémoire qui donne plus d'enregistrements que le tout");
    return 0;
}
