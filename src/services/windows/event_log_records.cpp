/*
 * Walks a buffer of variable-length records: each header is copied out, its length gives the
 * record's slice, and the slice is checked and decoded into an entry. Texts and data are copied,
 * so the entries do not depend on the buffer afterwards. Offsets inside a record count from its
 * start, and no read goes past the length repeated at its end.
 */
#include "event_log_records.h"

#include "platform/event_log.h"

#include <cstring>

namespace {

// A NUL-terminated UTF-16 text that starts at `offset` and ends before `end`;
// the offset of what follows it, or 0 when it runs past `end`.
qsizetype readUtf16(QByteArrayView record, qsizetype offset, qsizetype end, QString& text) {
    QString read;
    // Both bytes of a unit must lie before the end, so an odd last byte is never read.
    for (qsizetype at = offset; at + 1 < end; at += 2) {
        // The low byte comes first: the bytes 41 00 give 0x0041, "A". Going through quint8 keeps a
        // byte above 0x7F from being sign-extended.
        const auto unit = char16_t(quint8(record[at]) | (quint8(record[at + 1]) << 8));
        if (unit == 0) {
            // The caller's text is set only once the NUL is found. The offset returned is then at
            // least 2, which leaves 0 free to mean failure.
            text = read;
            return at + 2;
        }
        read.append(QChar(unit));
    }
    return 0;
}

// When this returns false the entry may be partly filled; the caller drops it.
bool readRecord(QByteArrayView record, const platform::EventLogRecordHeader& header,
                EventLogEntry& entry) {
    // The record ends with its length again.
    const auto end = qsizetype(header.length) - qsizetype(sizeof(quint32));
    const auto headerSize = qsizetype(sizeof header);
    // The data offset is checked against the end before the subtraction in the last test, so the
    // room left for the data cannot be negative there.
    if (header.reserved != platform::EventLogRecordSignature ||
        qsizetype(header.stringOffset) < headerSize || qsizetype(header.stringOffset) > end ||
        qsizetype(header.dataOffset) < headerSize || qsizetype(header.dataOffset) > end ||
        qsizetype(header.dataLength) > end - qsizetype(header.dataOffset)) {
        return false;
    }
    entry.recordNumber = header.recordNumber;
    entry.timeGenerated = QDateTime::fromSecsSinceEpoch(header.timeGenerated, Qt::UTC);
    entry.eventCode = quint16(header.eventId & 0xFFFF);
    // The source name starts right after the fixed header, without an offset of its own.
    if (readUtf16(record, headerSize, end, entry.source) == 0) {
        return false;
    }
    // The strings lie before the data when there is data, else up to the end.
    const qsizetype stringsEnd =
        header.dataOffset > header.stringOffset ? qsizetype(header.dataOffset) : end;
    qsizetype offset = header.stringOffset;
    for (quint16 i = 0; i < header.numStrings; ++i) {
        QString text;
        // Each string starts where the one before it ended. A count larger than the strings
        // present runs into the limit and rejects the whole record.
        offset = readUtf16(record, offset, stringsEnd, text);
        if (offset == 0) {
            return false;
        }
        entry.strings.append(text);
    }
    entry.data = record.sliced(header.dataOffset, header.dataLength).toByteArray();
    return true;
}

} // namespace

QList<EventLogEntry> parseEventLogRecords(QByteArrayView buffer) {
    QList<EventLogEntry> entries;
    qsizetype at = 0;
    platform::EventLogRecordHeader header;
    while (buffer.size() - at >= qsizetype(sizeof header)) {
        // The header is copied because a byte buffer need not be aligned for the structure.
        std::memcpy(&header, buffer.data() + at, sizeof header);
        // The minimum length leaves room for the header and the repeated length. It also makes
        // each pass advance, where a length of 0 would loop forever.
        if (header.length < sizeof header + sizeof(quint32) ||
            header.length > quint64(buffer.size() - at)) {
            break;
        }
        EventLogEntry entry;
        if (!readRecord(buffer.sliced(at, header.length), header, entry)) {
            break;
        }
        entries.append(std::move(entry));
        at += header.length;
    }
    return entries;
}
