/*
 * Carries the manager's update from the signed index to the swapped files and, if needed, back
 * again. A release from fetchIndex goes to downloadPackage, which stores and checks it;
 * unpackPackage then yields the digests that drive replaceFiles and restoreBackup. Those digests
 * are also the list of files touched. The steps share no variables, so the same work folder,
 * install folder and digests must be handed from one to the next.
 */
#include "self_update_service.h"

#include "folder_steps.h"
#include "http_download.h"
#include "platform/app_error.h"
#include "platform/blocking_worker.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/private_files.h"
#include "release_signature.h"
#include "services/util/console.h"
#include "services/util/json_text.h"
#include "services/windows/host_files.h"
#include "sha256_digest.h"
#include "signed_metadata.h"
#include "signed_store.h"
#include "update_work_folder.h"
#include "zip_extraction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>

namespace self_update_service {
namespace {

const QString indexName = QStringLiteral("app-archive.json");
const std::string failedVersionKey = "failed_manager_version";

[[noreturn]] void refusePackage(const QString& reason) {
    throw AppError(QStringLiteral("Paquet refusé: ") + reason);
}

// One read may return fewer bytes than asked, so the loop goes on from where the last one stopped:
// of 10 bytes, 6 and then 4. If the file ends after 6, the zero-byte read leaves the loop and the
// truncation drops the 4 bytes that were never filled.
QByteArray contentOf(const platform::ExclusiveFile& file) {
    QByteArray content(qsizetype(file.size()), Qt::Uninitialized);
    std::size_t read = 0;
    while (read < std::size_t(content.size())) {
        const std::size_t piece =
            file.readAt(read, content.data() + read, std::size_t(content.size()) - read);
        if (piece == 0) {
            break;
        }
        read += piece;
    }
    content.truncate(qsizetype(read));
    return content;
}

// Removes the empty folders from `relativeFolder` up, never `root` itself.
void removeEmptyFolders(const QString& root, QString relativeFolder) {
    // For "a/b" this tries "a/b", then "a"; the parent of "a" is ".", which ends the loop before
    // the root. A folder that stays also ends it, since its parents are then not empty either.
    while (!relativeFolder.isEmpty() && relativeFolder != QLatin1String(".")) {
        if (!folder_steps::removeIfEmpty(root + QLatin1Char('/') + relativeFolder)) {
            return;
        }
        relativeFolder = QFileInfo(relativeFolder).path();
    }
}

// Puts the application's files back as they were: the copies of the package's
// files go, with the folders made for them, and those of its files that the
// backup holds come back.
void putBack(const QStringList& copied, const QStringList& listed, const QString& hostInstall,
             const QString& hostBackup) {
    // The copies go first, so that their names are free when the kept files are moved back.
    for (const QString& file : copied) {
        const QString installed = hostInstall + QLatin1Char('/') + file;
        folder_steps::remove(installed);
        removeEmptyFolders(hostInstall, QFileInfo(file).path());
    }
    for (const QString& file : listed) {
        const QString kept = hostBackup + QLatin1Char('/') + file;
        if (QFileInfo(kept).isFile()) {
            folder_steps::move(kept, hostInstall + QLatin1Char('/') + file);
            removeEmptyFolders(hostBackup, QFileInfo(file).path());
        }
    }
    // The backup folder goes only once nothing else is left in it.
    folder_steps::removeIfEmpty(hostBackup);
}

} // namespace

QCoro::Task<QList<ManagerRelease>> fetchIndex(QUrl indexUrl) {
    const QByteArray bytes =
        co_await signed_store::fetchSigned(indexUrl, indexName, answer_limits::managerIndex);
    signed_metadata::requireCurrent(parseStrictJson(bytes), signed_metadata::managerVersionsKind,
                                    indexName, platform::clock().now());
    co_return manager_release::parseIndex(bytes);
}

QCoro::Task<std::optional<QString>> failedVersion() {
    // A store that cannot be read is reported on the console and counts as no remembered version;
    // the caller sees no error.
    try {
        const std::optional<std::string> stored =
            co_await platform::runBlocking([] { return platform::store().read(failedVersionKey); });
        if (stored && !stored->empty()) {
            co_return QString::fromStdString(*stored);
        }
    } catch (const std::exception& error) {
        printLine(errorText(error));
    }
    co_return std::nullopt;
}

QCoro::Task<> rememberFailedVersion(QString version) {
    const std::string text = version.toStdString();
    try {
        // The lambda holds a reference to text, which stays valid because the coroutine, whose
        // frame owns it, waits here until the write is over.
        co_await platform::runBlocking(
            [&text] { platform::store().write(failedVersionKey, text); });
    } catch (const std::exception& error) {
        printLine(errorText(error));
    }
}

// The work folder, the package and the watch are not copied into the coroutine, so the caller must
// keep them alive until the task has ended.
QCoro::Task<> downloadPackage(ManagerRelease release, const WorkFolder& work,
                              std::optional<platform::ExclusiveFile>& package,
                              DownloadWatch* watch) {
    work.createFile(QStringLiteral("package.zip"), package);
    const QUrl url(release.packageUrl);
    const http_download::Streamed streamed =
        co_await http_download::getToFile(url, *package, release.packageSize, watch);
    if (streamed.status != 200) {
        refusePackage(QStringLiteral("téléchargement impossible (statut %1)").arg(streamed.status));
    }
    if (streamed.size != release.packageSize) {
        refusePackage(QStringLiteral("il fait %1 octets au lieu des %2 annoncés")
                          .arg(streamed.size)
                          .arg(release.packageSize));
    }
    if (streamed.sha256 != release.packageSha256) {
        refusePackage(QStringLiteral("son empreinte SHA-256 n'est pas celle de l'index"));
    }
    package->keepReadOnly();
    const QString what = url.fileName();
    // The signature is checked over the bytes read back from the file, so it covers what was
    // stored and not just what came over the network.
    co_await signed_store::requireSignature(url, contentOf(*package), what);
}

QString installFolder() {
    const QString program = QString::fromStdString(platform::machine().executablePath());
    // "C:\Apps\M\m.exe" gives "C:\Apps\M". It must have no trailing separator, or backupFolder
    // would not form the neighbour "C:\Apps\M.backup".
    return program.left(program.lastIndexOf(QLatin1Char('\\')));
}

QString backupFolder(const QString& installFolder) {
    return installFolder + QStringLiteral(".backup");
}

zip_extraction::Digests unpackPackage(const platform::ExclusiveFile& package,
                                      const WorkFolder& work, const QString& programName) {
    zip_extraction::Digests digests = zip_extraction::extractAll(
        package, host_files::hostPath(work.path() + QStringLiteral("\\extract")));
    if (!digests.contains(programName)) {
        refusePackage(QStringLiteral("il ne contient pas %1").arg(programName));
    }
    return digests;
}

void replaceFiles(const WorkFolder& work, const zip_extraction::Digests& digests,
                  const QString& installFolder) {
    const QString hostExtract = host_files::hostPath(work.path() + QStringLiteral("\\extract"));
    const QString hostInstall = host_files::hostPath(installFolder);
    const QString hostBackup = host_files::hostPath(backupFolder(installFolder));
    try {
        // Refused, with Windows' code, where the user may not write (Program Files without
        // elevation).
        platform::paths().createDirectories(std::filesystem::path(hostBackup.toStdU16String()));
    } catch (const std::exception& error) {
        throw AppError(QString::fromUtf8(error.what()));
    }
    const QStringList listed = digests.keys();
    // An earlier update's copies of these files make way; nothing else there is touched.
    for (const QString& file : listed) {
        // putBack takes a listed file found in the backup for the previous version. A copy left by
        // an earlier update would therefore reappear after a failure, even where the current
        // installation had no such file.
        const QString kept = hostBackup + QLatin1Char('/') + file;
        if (QFileInfo(kept).isFile()) {
            folder_steps::remove(kept);
        }
    }
    QStringList copied;
    std::optional<QString> failure;
    try {
        // Every listed file is moved out before the first new one is copied in. A file that is new
        // in this package has nothing to move, and putBack later finds no kept copy of it.
        for (const QString& file : listed) {
            const QString installed = hostInstall + QLatin1Char('/') + file;
            if (QFileInfo(installed).isFile()) {
                folder_steps::move(installed, hostBackup + QLatin1Char('/') + file);
            }
        }
        for (auto file = digests.cbegin(); file != digests.cend(); ++file) {
            folder_steps::copyChecked(hostExtract + QLatin1Char('/') + file.key(),
                                      hostInstall + QLatin1Char('/') + file.key(), file.value(),
                                      file.key());
            copied.append(file.key());
        }
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (failure) {
        putBack(copied, listed, hostInstall, hostBackup);
        throw AppError(QStringLiteral("Installation impossible, la version précédente est "
                                      "restée en place: ") +
                       *failure);
    }
}

void restoreBackup(const QString& installFolder, const zip_extraction::Digests& digests) {
    // All listed files count as copied here, so this belongs after a replaceFiles that succeeded
    // with the same digests. The backup must still hold the previous files: the installed ones are
    // removed first, and without kept copies nothing would take their place.
    putBack(digests.keys(), digests.keys(), host_files::hostPath(installFolder),
            host_files::hostPath(backupFolder(installFolder)));
}

} // namespace self_update_service
