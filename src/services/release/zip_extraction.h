#pragma once

#include <QMap>
#include <QString>
#include <optional>

namespace platform {
class ExclusiveFile;
}

// Unpacks a ZIP archive from disk, one piece at a time, so memory does not
// grow with the archive's size.
namespace zip_extraction {

// Each extracted file's path below the target folder ("/" separated) and the
// SHA-256 digest of the content written, taken while it was written.
using Digests = QMap<QString, QString>;

// What an archive may unpack to.
struct Limits {
    qint64 maxEntries;
    qint64 maxUncompressedBytes;
};

// For an archive of that many bytes (its signed size, which the download
// checked): 10 000 entries, and 20 times its size, never less than 64 MiB. A
// release's executables, libraries and JSON deflate three to five times; a
// ZIP bomb, a thousand times and more.
Limits limitsFor(qint64 archiveBytes);

// Writes every file entry under the target folder (a host path); folder
// entries are skipped, a file's folders are created as needed. Every name is
// checked before anything is written, with Windows' rules on every platform:
// an absolute name, a drive or stream name, one that climbs above the target
// folder, a device name (CON, nul.txt, COM1.dll...), a component ending in a
// dot or a space, a character Windows refuses, two names that differ only by
// case, or a name in the form of a Windows short name (QUORVE~1.EXE, which
// may be another entry's) fail the whole extraction. So does an archive past
// its limits (limitsFor the archive's size unless given): too many entries,
// or more uncompressed bytes than allowed, by what its directory declares
// before anything is written and by what is written. Raises AppError with a
// French message.
Digests extractAll(const QString& hostArchive, const QString& hostTargetFolder,
                   std::optional<Limits> limits = std::nullopt);
// The same, reading the archive through an open file, so that the bytes
// extracted are the bytes that were checked.
Digests extractAll(const platform::ExclusiveFile& archive, const QString& hostTargetFolder,
                   std::optional<Limits> limits = std::nullopt);

} // namespace zip_extraction
