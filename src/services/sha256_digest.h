#pragma once

#include <QByteArray>
#include <QString>

// SHA-256 digests in lower-case hex, as the release store publishes them.
namespace sha256_digest {

QString ofBytes(const QByteArray& bytes);
// Reads the file in pieces, so memory does not grow with its size. Raises
// AppError when the file cannot be read.
QString ofFile(const QString& hostFile);

} // namespace sha256_digest
