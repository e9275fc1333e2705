#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The store's signed manifest of the Objets Métiers installers,
// objets100c/manifest.json, which says what it is and until when it may be
// trusted (signed_metadata.h):
//   {"kind": "objets-metiers-installers", "expires": "<ISO 8601 date-time>",
//    "files": {"<file name>": {"size": <bytes>, "sha256": "<64 hex digits>",
//                              "version": "<the Objets Métiers version it installs>"}}}
namespace installer_manifest {

struct ListedInstaller {
    qint64 size = 0;
    // Lower case.
    QString sha256;
    // Dotted numbers, as the uninstall registry shows the installed library ("11.00").
    QString version;
};

// The manifest's entry for that installer. Raises AppError, saying that
// nothing was changed, when the text is no JSON, is not the manifest or has
// expired at `now` (signed_metadata::OutOfDate), when the installer is not
// listed, or when its size is no whole number of bytes, its digest no
// SHA-256 in hexadecimal or its version no dotted numbers.
ListedInstaller entryFor(const QByteArray& manifest, const QString& fileName, const QDateTime& now);

} // namespace installer_manifest
