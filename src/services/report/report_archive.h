#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

// Writes the diagnostic report's entries into a new ZIP archive.
namespace report_archive {

using Entry = std::pair<QString, QByteArray>; // name inside the archive, content

enum class Outcome { Written, AlreadyThere };

// Creates the archive at the host path, deflating each entry. An existing
// file is never replaced (AlreadyThere); the archive appears whole or not at
// all, as it is written beside under another name first. Blocks: run it on
// the worker. Raises AppError with a French message.
Outcome write(const QString& hostPath, const QList<Entry>& entries);

} // namespace report_archive
