#pragma once

#include <QByteArray>
#include <QString>

// The store's signed manifest of the Objets Métiers installers,
// objets100c/manifest.json:
//   {"files": {"<file name>": {"size": <bytes>, "sha256": "<64 hex digits>"}}}
namespace installer_manifest {

struct ListedInstaller {
    qint64 size = 0;
    // Lower case.
    QString sha256;
};

// The manifest's entry for that installer. Raises AppError, saying that
// nothing was changed, when the text is no JSON, when the installer is not
// listed, or when its size is no whole number of bytes or its digest no
// SHA-256 in hexadecimal.
ListedInstaller entryFor(const QByteArray& manifest, const QString& fileName);

} // namespace installer_manifest
