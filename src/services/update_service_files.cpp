// The file steps of an update: download, extraction, copy and cleanup.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <filesystem>

#include "console.h"
#include "host_files.h"
#include "http_download.h"
#include "platform/app_error.h"
#include "sha256_digest.h"
#include "update_service.h"
#include "zip_extraction.h"

namespace fs = std::filesystem;

namespace {

// Goes through UTF-16 so that accented letters survive: on Windows a path built from a narrow
// string would be read in the ANSI code page.
fs::path hostFsPath(const QString& windowsPath) { return fs::path(host_files::hostPath(windowsPath).toStdU16String()); }

} // namespace

// The texts are taken by value because a coroutine may outlive its caller's arguments; the copies
// stay in its frame across the co_await.
QCoro::Task<> UpdateService::downloadFile(QString url, QString path) {
    co_await http_download::getToFile(QUrl(url), host_files::hostPath(path));
}

// Size and digest are compared only for a release that carries a digest. A mismatch throws
// AppError and leaves the archive where it is, for cleanup to remove.
QCoro::Task<> UpdateService::verifyArchive(ReleaseInfo release, QString archivePath) {
    if (!release.sha256) {
        co_return;
    }
    const QString hostArchive = host_files::hostPath(archivePath);
    // QFileInfo gives 0 for a missing file, so an absent archive fails the comparison with any
    // non-zero announced size. Comparing sizes first also spares hashing a truncated file.
    const qint64 size = QFileInfo(hostArchive).size();
    if (size != release.size) {
        throw AppError(QStringLiteral("L'archive téléchargée fait %1 octets au lieu des %2 annoncés")
                           .arg(size)
                           .arg(release.size));
    }
    if (sha256_digest::ofFile(hostArchive) != *release.sha256) {
        throw AppError(QStringLiteral("L'empreinte SHA-256 de l'archive téléchargée ne correspond pas à la version annoncée"));
    }
}

QCoro::Task<> UpdateService::extractZip(QString archivePath, QString targetFolder) {
    const QString hostTarget = host_files::hostPath(targetFolder);
    // Files left by an interrupted update must never reach the install folder.
    std::error_code error;
    // A folder that does not exist is no error for remove_all, so a first extraction passes; only
    // content that could not be removed stops here.
    fs::remove_all(hostFsPath(targetFolder), error);
    if (error) {
        throw AppError(QStringLiteral("Impossible de vider %1: %2")
                           .arg(targetFolder, QString::fromStdString(error.message())));
    }
    zip_extraction::extractAll(host_files::hostPath(archivePath), hostTarget);
    co_return;
}

// Merges the source tree into the target: files with the same relative path are replaced, others
// already in the target stay. Folders are created only for the files they hold, so an empty source
// folder is not reproduced. The first failure throws, and the files copied before it remain.
QCoro::Task<> UpdateService::copyDirectory(QString source, QString target) {
    const QString hostSource = host_files::hostPath(source);
    const QString hostTarget = host_files::hostPath(target);
    const QDir sourceFolder(hostSource);
    // Without QDir::System a broken link is not listed, so it is skipped.
    QDirIterator files(hostSource, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (files.hasNext()) {
        const QString file = files.next();
        // With source /a and target /b, the file /a/lib/x.dll has the relative path lib/x.dll and
        // goes to /b/lib/x.dll.
        const QString destination = hostTarget + QLatin1Char('/') + sourceFolder.relativeFilePath(file);
        if (!QDir().mkpath(QFileInfo(destination).absolutePath())) {
            throw AppError(QStringLiteral("Impossible de créer le dossier de %1").arg(destination));
        }
        std::error_code error;
        // Without overwrite_existing, copy_file would report an error for a file that is already
        // in the target.
        fs::copy_file(fs::path(file.toStdU16String()), fs::path(destination.toStdU16String()),
                      fs::copy_options::overwrite_existing, error);
        if (error) {
            throw AppError(QStringLiteral("Impossible de copier %1: %2")
                               .arg(sourceFolder.relativeFilePath(file), QString::fromStdString(error.message())));
        }
    }
    co_return;
}

// Failures are printed instead of thrown, so a leftover file does not fail the caller. A failure
// on the archive leaves the try block before the folder is reached.
QCoro::Task<> UpdateService::cleanup(QString archivePath, QString extractFolder) {
    try {
        std::error_code error;
        const fs::path archive = hostFsPath(archivePath);
        // remove returns false for a missing file as well as for a failure; testing existence
        // first leaves false to mean failure.
        if (fs::exists(archive) && !fs::remove(archive, error)) {
            throw AppError(QStringLiteral("Impossible de supprimer %1: %2")
                               .arg(archivePath, QString::fromStdString(error.message())));
        }
        fs::remove_all(hostFsPath(extractFolder), error);
        if (error) {
            throw AppError(QStringLiteral("Impossible de supprimer %1: %2")
                               .arg(extractFolder, QString::fromStdString(error.message())));
        }
    } catch (const std::exception& error) {
        printLine(QStringLiteral("Erreur nettoyage: ") + errorText(error));
    }
    co_return;
}
