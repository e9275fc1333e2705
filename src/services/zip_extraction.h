#pragma once

#include <QString>

// Unpacks a ZIP archive from disk, one piece at a time, so memory does not
// grow with the archive's size.
namespace zip_extraction {

// Writes every file entry under the target folder (host paths); folder
// entries are skipped, a file's folders are created as needed. Every name is
// checked before anything is written: an absolute name, a drive or stream
// name, or one that climbs above the target folder fails the whole
// extraction. Raises AppError with a French message.
void extractAll(const QString& hostArchive, const QString& hostTargetFolder);

} // namespace zip_extraction
