#include "update_service.h"

#include "app_settings_service.h"
#include "config_service.h"
#include "platform/app_error.h"
#include "platform/blocking_worker.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/private_files.h"
#include "s3_release_service.h"
#include "services/release/signed_store.h"
#include "services/release/update_journal.h"
#include "services/release/update_work_folder.h"
#include "services/util/console.h"
#include "services/windows/host_files.h"
#include "windows_program.h"
#include "windows_service.h"

#include <QUrl>
#include <chrono>
#include <filesystem>

using namespace std::chrono_literals;

namespace {

constexpr std::chrono::seconds stopPollInterval = 2s;
// The stop itself has already waited up to a minute; past this, give up.
constexpr std::chrono::seconds stopWaitLimit = 5min;

// Removes one lowercase v: v1.4.0 becomes 1.4.0. An uppercase V stays and makes versionPart raise.
QString withoutLeadingV(QString version) {
    if (version.startsWith(QLatin1Char('v'))) {
        version.remove(0, 1);
    }
    return version;
}

// Spaces around a part are accepted, but an empty part, a suffix as in 3-beta, or a number too
// large for 64 bits raises.
qint64 versionPart(const QString& part) {
    bool isNumber = false;
    const qint64 value = part.trimmed().toLongLong(&isNumber, 10);
    if (!isNumber) {
        throw AppError(QStringLiteral("Numéro de version invalide: « %1 »").arg(part));
    }
    return value;
}

// 1.10.0 gives 1, 10, 0. Empty parts are kept by the split, so 1..2 raises instead of being read
// as 1.2.
QList<qint64> versionParts(const QString& version) {
    QList<qint64> parts;
    for (const QString& part : version.split(QLatin1Char('.'))) {
        parts.append(versionPart(part));
    }
    return parts;
}

// The name is later joined to the work folder's path. A separator, a colon (a drive or an
// alternate stream on Windows) or a dot name could make the result point somewhere else.
bool isPlainFileName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char(':'));
}

// Goes through UTF-16 so that accented letters in a path do not depend on the code page.
std::filesystem::path hostFsPath(const QString& windowsPath) {
    return std::filesystem::path(host_files::hostPath(windowsPath).toStdU16String());
}

// The update's own file steps go through the machine's paths, which refuse
// what Windows refuses (a standard user's changes under Program Files, with 5).
void makeFolder(const QString& windowsPath) {
    platform::paths().createDirectories(hostFsPath(windowsPath));
}

void removeTree(const QString& windowsPath) {
    platform::paths().removeAll(hostFsPath(windowsPath));
}

void renameFolder(const QString& from, const QString& to) {
    platform::paths().rename(hostFsPath(from), hostFsPath(to));
}

} // namespace

QCoro::Task<std::optional<ReleaseInfo>> UpdateService::getLatestApiReleaseInfo() {
    co_return co_await S3ReleaseService::getLatestApiRelease();
}

QCoro::Task<bool> UpdateService::isUpdateApiAvailable(std::optional<ReleaseInfo> release) {
    try {
        const QList<int> majors =
            WindowsProgram::getSageMajorVersions(co_await WindowsProgram::getSagePrograms());
        // The Sage comparison needs exactly one installed major version. With none or several
        // there is no single version to match, and only the release numbers decide.
        if (majors.size() == 1) {
            const std::optional<int> builtFor = co_await WindowsProgram::getSageMajorVersionInApi();
            // An empty builtFor differs from any number, so an API whose Sage version is unknown
            // is offered an update too. This answer comes before release is looked at and so may
            // be true without one.
            if (builtFor != majors.front()) {
                co_return true;
            }
        }
        if (!release) {
            co_return false;
        }
        const std::optional<QString> installed =
            co_await WindowsServiceManager::getInstalledApiVersion();
        if (!installed) {
            co_return true;
        }
        const QString latest = withoutLeadingV(release->version);
        const QString current = withoutLeadingV(*installed);
        // Must come before the front() calls below, which need a non-empty string.
        if (latest.isEmpty() || current.isEmpty()) {
            throw AppError(QStringLiteral("Numéro de version vide"));
        }
        if (latest.front() != current.front()) {
            co_return false;
        }
        co_return compareVersions(latest, current) > 0;
    } catch (const std::exception& error) {
        printLine(QStringLiteral("Erreur vérification mise à jour: ") + errorText(error));
        co_return false;
    }
}

// Compares part by part as numbers, so 1.10.0 is newer than 1.9.0, which a text comparison would
// get wrong. When one version runs out of parts, the longer one is newer: 1.2.0 against 1.2 gives
// 1, even though the extra part is zero.
int UpdateService::compareVersions(const QString& a, const QString& b) {
    // Both versions are parsed in full first, so a bad part raises even where an earlier part
    // would have settled the order. isUpdateApiAvailable turns that into false.
    const QList<qint64> left = versionParts(a);
    const QList<qint64> right = versionParts(b);
    for (qsizetype i = 0; i < left.size(); ++i) {
        if (i >= right.size()) {
            return 1;
        }
        if (left[i] != right[i]) {
            return left[i] < right[i] ? -1 : 1;
        }
    }
    return right.size() > left.size() ? -1 : 0;
}

// performUpdate calls this twice, on the offered release and again on the signed one, since the
// address and the name may differ between the two.
void UpdateService::checkDownload(const ReleaseInfo& release) {
    if (QUrl(release.downloadUrl).scheme() != QLatin1String("https")) {
        throw AppError(QStringLiteral("Téléchargement refusé: l'adresse %1 n'est pas en HTTPS")
                           .arg(release.downloadUrl));
    }
    if (!isPlainFileName(release.filename)) {
        throw AppError(QStringLiteral("Nom d'archive refusé: « %1 »").arg(release.filename));
    }
}

QCoro::Task<> UpdateService::waitUntilStopped() {
    // Sleeps before each look, the first included. 5 minutes in steps of 2 seconds makes at most
    // 150 looks; the time the looks themselves take is not counted.
    for (std::chrono::seconds waited{0}; waited < stopWaitLimit; waited += stopPollInterval) {
        co_await platform::clock().sleep(stopPollInterval);
        if (!co_await WindowsServiceManager::isServiceRunning()) {
            co_return;
        }
    }
    throw AppError(
        QStringLiteral("Le service ne s'est pas arrêté en 5 minutes: mise à jour interrompue"));
}

QCoro::Task<ReleaseInfo> UpdateService::signedRelease(ReleaseInfo offered) {
    if (offered.descriptorBytes.isEmpty() || !offered.descriptorUrl.isValid()) {
        throw AppError(
            QStringLiteral("Mise à jour refusée: la version ne vient pas d'un descripteur signé du "
                           "magasin; rien n'a été modifié"));
    }
    const QString what = QStringLiteral("latest.json");
    co_await signed_store::requireSignature(offered.descriptorUrl, offered.descriptorBytes, what);
    ReleaseInfo release =
        S3ReleaseService::acceptDescriptor(offered.descriptorUrl, offered.descriptorBytes);
    if (!release.sha256) {
        throw AppError(
            QStringLiteral("Mise à jour refusée: latest.json ne donne pas l'empreinte SHA-256 de "
                           "l'archive; rien n'a été modifié"));
    }
    co_return release;
}

// Whatever made the dashboard offer it, a release older than the installed
// one is never installed: a store that serves an old signed descriptor cannot
// bring back a version with known faults.
void UpdateService::refuseDowngrade(const ReleaseInfo& release,
                                    const std::optional<QString>& installed) {
    if (!installed) {
        return;
    }
    int order = 0;
    try {
        order = compareVersions(withoutLeadingV(release.version), withoutLeadingV(*installed));
    } catch (const AppError&) {
        // A version.txt that holds no version number says nothing to compare with.
        return;
    }
    if (order < 0) {
        throw AppError(QStringLiteral("Mise à jour refusée: la version %1 est plus ancienne que la "
                                      "version installée %2; rien n'a été modifié")
                           .arg(release.version, *installed));
    }
}

// The previous version goes to the backup folder, replacing the backup of an
// earlier update. The install folder is only ever renamed here, never
// deleted: one without version.txt may be a hand installation, and an update
// cut short is undone from its journal before another one starts.
void UpdateService::moveToBackup(const QString& installFolder) {
    const QString backupFolder = installFolder + QStringLiteral(".backup");
    try {
        removeTree(backupFolder);
        renameFolder(installFolder, backupFolder);
    } catch (const std::exception& error) {
        throw AppError(QStringLiteral("Impossible de sauvegarder l'ancienne version dans %1: %2")
                           .arg(backupFolder, QString::fromUtf8(error.what())));
    }
}

QCoro::Task<> UpdateService::installNewVersion(ReleaseInfo release, QString extractFolder,
                                               QString installFolder,
                                               zip_extraction::Digests digests, bool wasRunning,
                                               ProgressCallback onProgress) {
    onProgress(QStringLiteral("Installation des nouveaux fichiers..."));
    try {
        makeFolder(installFolder);
    } catch (const std::exception& error) {
        throw AppError(QString::fromUtf8(error.what()));
    }
    // Each copied file is on the disk before version.txt says the version is installed.
    co_await platform::runBlocking([&] { copyDirectory(extractFolder, installFolder, digests); });
    try {
        host_files::writeAtomically(installFolder + WindowsServiceManager::versionFileSuffix,
                                    release.version.toUtf8());
    } catch (const std::exception& error) {
        throw AppError(QStringLiteral("Erreur sauvegarde version: ") + errorText(error));
    }

    onProgress(QStringLiteral("Mise à jour de la configuration..."));
    co_await AppSettingsService::updateAppSettings(co_await ConfigService::getAppConfigData());
    onProgress(QStringLiteral("Configuration mise à jour"));

    onProgress(QStringLiteral("Configuration du service..."));
    if (!co_await WindowsServiceManager::serviceExists()) {
        co_await WindowsServiceManager::installService();
    }
    if (wasRunning) {
        onProgress(QStringLiteral("Démarrage du service..."));
        const ServiceResult started = co_await WindowsServiceManager::startService();
        if (!started.succeeded || !co_await WindowsServiceManager::isServiceRunning()) {
            throw AppError(
                QStringLiteral("Le service ne fonctionne pas avec la nouvelle version: ") +
                started.message);
        }
    }
}

QCoro::Task<> UpdateService::performUpdate(ReleaseInfo offered, ProgressCallback onProgress) {
    onProgress(QStringLiteral("Téléchargement de la version ") + offered.version +
               QStringLiteral("..."));
    checkDownload(offered);
    const ReleaseInfo release = co_await signedRelease(offered);
    checkDownload(release);
    const QString installFolder = co_await WindowsServiceManager::getInstallPathApi();
    co_await finishInterruptedUpdate(installFolder);
    const std::optional<QString> installed =
        co_await WindowsServiceManager::getInstalledApiVersion();
    refuseDowngrade(release, installed);
    // Everything downloaded or unpacked stays in a folder of this update's
    // own, out of other users' reach, removed at the end whatever happens.
    const WorkFolder work;
    std::optional<platform::ExclusiveFile> archive;
    work.createFile(release.filename, archive);
    co_await downloadFile(release, *archive);

    onProgress(QStringLiteral("Extraction des fichiers..."));
    const QString extractFolder = work.path() + QStringLiteral("\\extract");
    const zip_extraction::Digests digests =
        co_await platform::runBlocking([&] { return extractZip(*archive, extractFolder); });
    archive.reset();

    const bool wasRunning = co_await WindowsServiceManager::isServiceRunning();
    const bool backedUp = host_files::isDirectory(installFolder);
    // Written before the service stops or anything moves, so that an update
    // cut short is undone at the next start.
    UpdateJournal journal{installFolder, installed, release.version, wasRunning,
                          UpdateJournal::Stage::Saving};
    if (backedUp) {
        journal.write();
    }
    std::exception_ptr earlyFailure;
    try {
        if (wasRunning) {
            onProgress(QStringLiteral("Arrêt du service..."));
            co_await WindowsServiceManager::stopService();
            co_await waitUntilStopped();
        }
        if (backedUp) {
            onProgress(QStringLiteral("Sauvegarde de l'ancienne version..."));
            co_await platform::runBlocking([&] { moveToBackup(installFolder); });
        }
    } catch (const std::exception&) {
        earlyFailure = std::current_exception();
    }
    if (earlyFailure) {
        // The install folder is still in place: the service runs again as it was.
        if (wasRunning && !co_await WindowsServiceManager::isServiceRunning()) {
            co_await WindowsServiceManager::startService();
        }
        try {
            UpdateJournal::remove(installFolder);
        } catch (const std::exception& error) {
            // Left, it only makes the next start find the same version in place.
            printLine(errorText(error));
        }
        std::rethrow_exception(earlyFailure);
    }

    std::optional<QString> failure;
    try {
        if (backedUp) {
            journal.stage = UpdateJournal::Stage::Installing;
            journal.write();
        }
        co_await installNewVersion(release, extractFolder, installFolder, digests, wasRunning,
                                   onProgress);
        UpdateJournal::remove(installFolder);
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (failure) {
        co_await rollBack(installFolder, backedUp, wasRunning, *failure, onProgress);
    }

    onProgress(QStringLiteral("Nettoyage..."));
    co_await platform::runBlocking([&] { cleanup(work.path()); });
    onProgress(QStringLiteral("Mise à jour terminée avec succès !"));
}
