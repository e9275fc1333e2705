/*
 * Reads a log file on the blocking worker, either whole or from a known position on. Each
 * successful reading ends in a LogPosition that the caller gives back to readLogChange, where its
 * last bytes are compared with the file. The offset advances only by the bytes taken as whole
 * characters, so a character cut in two is read again in full next time.
 */
#include "log_file.h"

#include "platform/app_error.h"
#include "platform/blocking_worker.h"
#include "services/windows/host_files.h"

#include <QFile>

namespace {

// Bytes kept to recognise the file at the next reading.
constexpr qsizetype fingerprintSize = 64;

// The length of the longest start of the bytes that ends on a whole UTF-8
// character: a sequence that the writer has not finished is left out.
qsizetype wholeCharacters(const QByteArray& bytes) {
    // Walks back over at most four bytes, the longest UTF-8 sequence, to the last lead byte.
    // Ending in E2 82, the lead announces 3 bytes but only 2 are there, so both are left out;
    // ending in C3 A9, the sequence is complete and the full size is returned.
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= std::min<qsizetype>(4, size); ++back) {
        const auto byte = quint8(bytes[size - back]);
        if ((byte & 0xC0) == 0x80) {
            continue; // a continuation byte: its lead is further back
        }
        const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? size - back : size;
    }
    return size;
}

LogPosition positionAfter(qint64 start, const QByteArray& taken, const LogPosition& before) {
    LogPosition end;
    end.offset = start + taken.size();
    // Joined with the earlier tail so that a short addition still leaves a full fingerprint: after
    // 10 new bytes, it holds 54 old ones and those 10.
    QByteArray tail = before.lastBytes + taken;
    end.lastBytes = tail.right(fingerprintSize);
    return end;
}

LogRead readFrom(QFile& file, const QString& windowsPath) {
    // Reads from the file's current place but records the position as counted from 0, so the file
    // must stand at its start.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw AppError(
            QStringLiteral("Impossible de lire %1 : %2").arg(windowsPath, file.errorString()));
    }
    const QByteArray taken = bytes.left(wholeCharacters(bytes));
    return {QString::fromUtf8(taken), positionAfter(0, taken, {})};
}

LogRead readText(const QString& windowsPath, const QString& hostPath) {
    QFile file(hostPath);
    if (!file.open(QIODevice::ReadOnly)) {
        throw AppError(
            QStringLiteral("Impossible de lire %1 : %2").arg(windowsPath, file.errorString()));
    }
    return readFrom(file, windowsPath);
}

LogChange readChange(const QString& windowsPath, const QString& hostPath, const LogPosition& from,
                     qint64 mostBytes) {
    QFile file(hostPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return {LogChange::Kind::Missing, {}, from};
    }
    try {
        const qint64 size = file.size();
        const auto fingerprint = qint64(from.lastBytes.size());
        // The fingerprint is never longer than the offset, so the seek stays at 0 or above. With
        // an offset of 1000 and 64 bytes kept, it reads 936 to 999 and leaves the file at 1000,
        // where the addition starts. A size under the offset means a truncation.
        const bool sameFile = size >= from.offset && file.seek(from.offset - fingerprint) &&
                              file.read(fingerprint) == from.lastBytes;
        if (!sameFile) {
            file.seek(0);
            LogRead whole = readFrom(file, windowsPath);
            return {LogChange::Kind::Replaced, std::move(whole.text), whole.end};
        }
        if (size == from.offset) {
            return {LogChange::Kind::Unchanged, {}, from};
        }
        const QByteArray bytes = file.read(std::min(size - from.offset, mostBytes));
        const QByteArray taken = bytes.left(wholeCharacters(bytes));
        // Only the start of a character has been added: the position stays before it.
        if (taken.isEmpty()) {
            return {LogChange::Kind::Unchanged, {}, from};
        }
        return {LogChange::Kind::Grown, QString::fromUtf8(taken),
                positionAfter(from.offset, taken, from)};
    } catch (const std::exception&) {
        return {LogChange::Kind::Missing, {}, from};
    }
}

} // namespace

QCoro::Task<LogRead> readLogFile(QString windowsPath) {
    const QString hostPath = host_files::hostPath(windowsPath);
    // The lambda borrows the parameters and the local path, which live in this coroutine's frame
    // until the worker has answered.
    co_return co_await platform::runBlocking(
        [&windowsPath, &hostPath] { return readText(windowsPath, hostPath); });
}

QCoro::Task<LogChange> readLogChange(QString windowsPath, LogPosition from, qint64 mostBytes) {
    QString hostPath;
    try {
        hostPath = host_files::hostPath(windowsPath);
    } catch (const std::exception&) {
        co_return LogChange{LogChange::Kind::Missing, {}, from};
    }
    co_return co_await platform::runBlocking([&windowsPath, &hostPath, &from, mostBytes] {
        return readChange(windowsPath, hostPath, from, mostBytes);
    });
}
