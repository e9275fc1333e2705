/*
 * Maps a Windows path to the host's path, then tests, reads, writes or protects the file there.
 * The calls to the platform are wrapped so that a standard exception, whether from the mapping or
 * from the file access, reaches the caller as an AppError.
 */
#include "host_files.h"

#include "platform/app_error.h"
#include "platform/platform.h"

#include <QFileInfo>

namespace host_files {

// The result is rebuilt from UTF-16, which keeps non-ASCII names intact whatever the platform's
// narrow encoding.
QString hostPath(const QString& windowsPath) {
    try {
        return QString::fromStdU16String(
            platform::paths().toHost(windowsPath.toStdString()).u16string());
    } catch (const std::exception& error) {
        throw AppError(QString::fromUtf8(error.what()));
    }
}

// A missing file answers false, but a path that cannot be mapped throws. Links are followed, so a
// link to a file counts as a file.
bool isFile(const QString& windowsPath) {
    return QFileInfo(hostPath(windowsPath)).isFile();
}

bool isDirectory(const QString& windowsPath) {
    return QFileInfo(hostPath(windowsPath)).isDir();
}

// The mapping is called inside the try block too, instead of through hostPath, so one handler
// covers both steps. The message is the platform's own text, read as UTF-8.
QByteArray readAll(const QString& windowsPath) {
    try {
        return QByteArray::fromStdString(
            platform::paths().readFile(platform::paths().toHost(windowsPath.toStdString())));
    } catch (const std::exception& error) {
        throw AppError(QString::fromUtf8(error.what()));
    }
}

void writeAtomically(const QString& windowsPath, const QByteArray& content) {
    try {
        platform::paths().writeFileAtomically(platform::paths().toHost(windowsPath.toStdString()),
                                              content.toStdString());
    } catch (const std::exception& error) {
        // The message names the Windows path the caller gave, not the mapped host path, which
        // would mean little to the reader.
        throw AppError(QStringLiteral("Impossible d'écrire %1: %2")
                           .arg(windowsPath, QString::fromUtf8(error.what())));
    }
}

void writeProtectedAtomically(const QString& windowsPath, const QByteArray& content) {
    try {
        platform::paths().writeProtectedFileAtomically(
            platform::paths().toHost(windowsPath.toStdString()), content.toStdString());
    } catch (const std::exception& error) {
        throw AppError(QStringLiteral("Impossible d'écrire %1: %2")
                           .arg(windowsPath, QString::fromUtf8(error.what())));
    }
}

// Changes the protection without touching the content.
void protect(const QString& windowsPath) {
    try {
        platform::paths().protectFile(platform::paths().toHost(windowsPath.toStdString()));
    } catch (const std::exception& error) {
        throw AppError(QString::fromUtf8(error.what()));
    }
}

} // namespace host_files
