// The file steps of an update: download, extraction, copy and cleanup, in
// the update's private folder.
#include "folder_steps.h"
#include "http_download.h"
#include "platform/app_error.h"
#include "platform/platform.h"
#include "platform/private_files.h"
#include "services/update_service.h"
#include "services/util/console.h"
#include "services/windows/host_files.h"
#include "sha256_digest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <filesystem>

namespace fs = std::filesystem;

// Raises AppError unless the reply is a 200 whose size and digest are those of the release. Both
// arguments are references held across the await, so the caller keeps them alive until the task
// ends.
QCoro::Task<> UpdateService::downloadFile(const ReleaseInfo& release,
                                          platform::ExclusiveFile& archive) {
    const http_download::Streamed body =
        co_await http_download::getToFile(QUrl(release.downloadUrl), archive, release.size);
    // The status comes first: the body of a 404 would most likely have the wrong size too, and
    // that message would hide the real cause.
    if (body.status != 200) {
        throw AppError(QStringLiteral("Erreur lors du téléchargement de l'archive: ") +
                       QString::number(body.status));
    }
    // The digest alone would refuse a download cut short; comparing sizes first gives a message
    // that tells an incomplete archive from an altered one.
    if (body.size != release.size) {
        throw AppError(
            QStringLiteral(
                "L'archive téléchargée fait %1 octets au lieu des %2 annoncés par latest.json "
                "signé; rien n'a été modifié")
                .arg(body.size)
                .arg(release.size));
    }
    if (body.sha256 != release.sha256) {
        throw AppError(QStringLiteral(
            "L'empreinte SHA-256 de l'archive téléchargée ne correspond pas à celle de "
            "latest.json signé; rien n'a été modifié"));
    }
}

// The map returned, relative path to digest, has the form copyDirectory takes as its expected
// list.
zip_extraction::Digests UpdateService::extractZip(const platform::ExclusiveFile& archive,
                                                  const QString& targetFolder) {
    return zip_extraction::extractAll(archive, host_files::hostPath(targetFolder));
}

// Each file, once copied, is hashed where it now lies and must match the
// digest taken when it was extracted, and is on the disk before the update
// goes on to version.txt (folder_steps).
void UpdateService::copyDirectory(const QString& source, const QString& target,
                                  const zip_extraction::Digests& expected) {
    const QString hostSource = host_files::hostPath(source);
    const QString hostTarget = host_files::hostPath(target);
    const QDir sourceFolder(hostSource);
    // A working copy from which each copied file is struck off. With a.exe and b.dll expected and
    // only a.exe found on disk, b.dll is left over and named in the error after the loop.
    zip_extraction::Digests remaining = expected;
    // Without QDir::System a broken link is not listed, so it is skipped.
    QDirIterator files(hostSource, QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (files.hasNext()) {
        const QString file = files.next();
        const QString relative = sourceFolder.relativeFilePath(file);
        const auto digest = remaining.constFind(relative);
        if (digest == remaining.constEnd()) {
            throw AppError(
                QStringLiteral("Le fichier %1 n'était pas dans l'archive").arg(relative));
        }
        // The iterator points into the map, so the copy has to come before the removal, which
        // invalidates it.
        folder_steps::copyChecked(file, hostTarget + QLatin1Char('/') + relative, *digest,
                                  relative);
        remaining.remove(relative);
    }
    // An error here or in the loop leaves the files already copied in the target.
    if (!remaining.isEmpty()) {
        throw AppError(QStringLiteral("Le fichier %1 a disparu depuis l'extraction de l'archive")
                           .arg(remaining.firstKey()));
    }
}

// A folder that cannot be removed is printed and not raised, so it does not turn a finished update
// into a failed one. A folder already gone is no error.
void UpdateService::cleanup(const QString& workFolder) {
    std::error_code error;
    fs::remove_all(fs::path(host_files::hostPath(workFolder).toStdU16String()), error);
    if (error) {
        printLine(QStringLiteral("Erreur nettoyage: ") + QString::fromStdString(error.message()));
    }
}
