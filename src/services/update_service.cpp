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
#include "services/release/update_work_folder.h"
#include "services/util/console.h"
#include "services/util/json_text.h"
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

QString withoutLeadingV(QString version) {
    if (version.startsWith(QLatin1Char('v'))) {
        version.remove(0, 1);
    }
    return version;
}

qint64 versionPart(const QString& part) {
    bool isNumber = false;
    const qint64 value = part.trimmed().toLongLong(&isNumber, 10);
    if (!isNumber) {
        throw AppError(QStringLiteral("Numéro de version invalide: « %1 »").arg(part));
    }
    return value;
}

QList<qint64> versionParts(const QString& version) {
    QList<qint64> parts;
    for (const QString& part : version.split(QLatin1Char('.'))) {
        parts.append(versionPart(part));
    }
    return parts;
}

bool isPlainFileName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char(':'));
}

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
        if (majors.size() == 1) {
            const std::optional<int> builtFor = co_await WindowsProgram::getSageMajorVersionInApi();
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

int UpdateService::compareVersions(const QString& a, const QString& b) {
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
    ReleaseInfo release = ReleaseInfo::fromJson(parseStrictJson(offered.descriptorBytes));
    if (!release.sha256) {
        throw AppError(
            QStringLiteral("Mise à jour refusée: latest.json ne donne pas l'empreinte SHA-256 de "
                           "l'archive; rien n'a été modifié"));
    }
    release.descriptorUrl = offered.descriptorUrl;
    release.descriptorBytes = offered.descriptorBytes;
    co_return release;
}

// The previous version goes to the backup folder. An earlier backup is
// deleted only when the install folder holds a complete version: otherwise
// the install folder is what a failed update left, and the backup is the last
// good copy.
void UpdateService::moveToBackup(const QString& installFolder) {
    const QString backupFolder = installFolder + QStringLiteral(".backup");
    const bool complete = host_files::isFile(installFolder + QStringLiteral("\\version.txt"));
    try {
        if (complete || !host_files::isDirectory(backupFolder)) {
            removeTree(backupFolder);
            renameFolder(installFolder, backupFolder);
        } else {
            removeTree(installFolder);
        }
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
    co_await platform::runBlocking([&] { copyDirectory(extractFolder, installFolder, digests); });
    co_await WindowsServiceManager::saveInstalledVersion(release.version);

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

QCoro::Task<> UpdateService::rollBack(QString installFolder, bool backedUp, bool wasRunning,
                                      QString cause, ProgressCallback onProgress) {
    onProgress(QStringLiteral("Restauration de la version précédente..."));
    const QString backupFolder = installFolder + QStringLiteral(".backup");
    std::optional<QString> restoreFailure;
    try {
        if (co_await WindowsServiceManager::isServiceRunning()) {
            co_await WindowsServiceManager::stopService();
            co_await waitUntilStopped();
        }
        co_await platform::runBlocking([&] {
            removeTree(installFolder);
            if (backedUp) {
                renameFolder(backupFolder, installFolder);
            }
        });
    } catch (const std::exception& error) {
        restoreFailure = errorText(error);
    }
    if (restoreFailure) {
        throw AppError(
            QStringLiteral(
                "La mise à jour a échoué et la version précédente n'a pas pu être remise en "
                "place (elle reste dans %1: %2): %3")
                .arg(backupFolder, *restoreFailure, cause));
    }
    if (!backedUp) {
        throw AppError(QStringLiteral("La mise à jour a échoué: ") + cause);
    }
    if (wasRunning) {
        onProgress(QStringLiteral("Démarrage du service..."));
        co_await WindowsServiceManager::startService();
    }
    throw AppError(
        QStringLiteral("La mise à jour a échoué et la version précédente a été restaurée: ") +
        cause);
}

QCoro::Task<> UpdateService::performUpdate(ReleaseInfo offered, ProgressCallback onProgress) {
    onProgress(QStringLiteral("Téléchargement de la version ") + offered.version +
               QStringLiteral("..."));
    checkDownload(offered);
    const ReleaseInfo release = co_await signedRelease(offered);
    checkDownload(release);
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
    if (wasRunning) {
        onProgress(QStringLiteral("Arrêt du service..."));
        co_await WindowsServiceManager::stopService();
        co_await waitUntilStopped();
    }

    const QString installFolder = co_await WindowsServiceManager::getInstallPathApi();
    const bool backedUp = host_files::isDirectory(installFolder);
    if (backedUp) {
        onProgress(QStringLiteral("Sauvegarde de l'ancienne version..."));
        std::exception_ptr backupFailure;
        try {
            co_await platform::runBlocking([&] { moveToBackup(installFolder); });
        } catch (const std::exception&) {
            backupFailure = std::current_exception();
        }
        if (backupFailure) {
            // The install folder is still in place: the service runs again as it was.
            if (wasRunning) {
                co_await WindowsServiceManager::startService();
            }
            std::rethrow_exception(backupFailure);
        }
    }

    std::optional<QString> failure;
    try {
        co_await installNewVersion(release, extractFolder, installFolder, digests, wasRunning,
                                   onProgress);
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
