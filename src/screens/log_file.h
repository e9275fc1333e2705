#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

// Where a reading of the log ended: the bytes taken so far, and the last of
// them, by which a later reading tells the same file grown from a new one
// put in its place (a rotation), even when the new one is already longer.
struct LogPosition {
    qint64 offset = 0;
    QByteArray lastBytes;
};

struct LogRead {
    QString text;
    LogPosition end;
};

// What became of the log since a position.
struct LogChange {
    enum class Kind {
        Unchanged,
        // Text was added after the position: `text` is the addition.
        Grown,
        // Truncated, or another file in its place: `text` is its whole text.
        Replaced,
        // No file at the path for now (between a rotation's two renames).
        Missing,
    };
    Kind kind = Kind::Unchanged;
    QString text;
    LogPosition end;
};

// Reads a whole text file, decoded as UTF-8, on the blocking worker, so that
// a log of several megabytes never holds the window up. A character that the
// writer has not finished is left for the next reading. Raises AppError when
// the file cannot be read.
QCoro::Task<LogRead> readLogFile(QString windowsPath);

// Reads what changed since `from`, on the blocking worker, at most
// `mostBytes` of an addition at a time (the rest comes at the next reading).
// Never raises: a file that cannot be opened reads as Missing.
QCoro::Task<LogChange> readLogChange(QString windowsPath, LogPosition from, qint64 mostBytes);
