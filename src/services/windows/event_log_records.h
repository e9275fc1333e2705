#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// One record of a Windows event log, out of a ReadEventLogW buffer.
struct EventLogEntry {
    quint32 recordNumber = 0;
    QDateTime timeGenerated; // UTC
    // The event's code without its qualifiers: 7031, not 0xC0001B77.
    quint16 eventCode = 0;
    QString source;
    QStringList strings;
    QByteArray data;
};

// The records of a ReadEventLogW buffer, in its order. The buffer comes from
// the system, so every length and offset is checked: the reading stops at the
// first record that does not hold together, and keeps those before it.
QList<EventLogEntry> parseEventLogRecords(QByteArrayView buffer);
