#pragma once

#include <QMap>
#include <QString>

namespace platform {
class ExclusiveFile;
}

// Unpacks a ZIP archive from disk, one piece at a time, so memory does not
// grow with the archive's size.
namespace zip_extraction {

// Each extracted file's path below the target folder ("/" separated) and the
// SHA-256 digest of the content written, taken while it was written.
using Digests = QMap<QString, QString>;

// Writes every file entry under the target folder (a host path); folder
// entries are skipped, a file's folders are created as needed. Every name is
// checked before anything is written, with Windows' rules on every platform:
// an absolute name, a drive or stream name, one that climbs above the target
// folder, a device name (CON, nul.txt, COM1.dll...), a component ending in a
// dot or a space, a character Windows refuses, or two names that differ only
// by case fail the whole extraction. Raises AppError with a French message.
Digests extractAll(const QString& hostArchive, const QString& hostTargetFolder);
// The same, reading the archive through an open file, so that the bytes
// extracted are the bytes that were checked.
Digests extractAll(const platform::ExclusiveFile& archive, const QString& hostTargetFolder);

} // namespace zip_extraction
