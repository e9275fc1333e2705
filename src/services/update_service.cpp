#include "update_service.h"

#include <QDir>
#include <QUrl>
#include <chrono>
#include <filesystem>

#include "app_settings_service.h"
#include "config_service.h"
#include "console.h"
#include "host_files.h"
#include "platform/app_error.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "s3_release_service.h"
#include "windows_program.h"
#include "windows_service.h"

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
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char(':'));
}

std::filesystem::path hostFsPath(const QString& windowsPath) {
    return std::filesystem::path(host_files::hostPath(windowsPath).toStdU16String());
}

void makeFolder(const QString& windowsPath) {
    if (!QDir().mkpath(host_files::hostPath(windowsPath))) {
        throw AppError(QStringLiteral("Impossible de créer le dossier %1").arg(windowsPath));
    }
}

} // namespace

QCoro::Task<std::optional<ReleaseInfo>> UpdateService::getLatestApiReleaseInfo() {
    co_return co_await S3ReleaseService::getLatestApiRelease();
}

QCoro::Task<bool> UpdateService::isUpdateApiAvailable(std::optional<ReleaseInfo> release) {
    try {
        const QList<int> majors = WindowsProgram::getSageMajorVersions(co_await WindowsProgram::getSagePrograms());
        if (majors.size() == 1) {
            const std::optional<int> builtFor = co_await WindowsProgram::getSageMajorVersionInApi();
            if (builtFor != majors.front()) {
                co_return true;
            }
        }
        if (!release) {
            co_return false;
        }
        const std::optional<QString> installed = co_await WindowsServiceManager::getInstalledApiVersion();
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
        throw AppError(QStringLiteral("Téléchargement refusé: l'adresse %1 n'est pas en HTTPS").arg(release.downloadUrl));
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
    throw AppError(QStringLiteral("Le service ne s'est pas arrêté en 5 minutes: mise à jour interrompue"));
}

QCoro::Task<> UpdateService::moveToBackup(QString installFolder) {
    const QString backupFolder = installFolder + QStringLiteral(".backup");
    std::error_code error;
    std::filesystem::remove_all(hostFsPath(backupFolder), error);
    if (!error) {
        std::filesystem::rename(hostFsPath(installFolder), hostFsPath(backupFolder), error);
    }
    if (error) {
        throw AppError(QStringLiteral("Impossible de sauvegarder l'ancienne version dans %1: %2")
                           .arg(backupFolder, QString::fromStdString(error.message())));
    }
    co_return;
}

QCoro::Task<> UpdateService::performUpdate(ReleaseInfo release, ProgressCallback onProgress) {
    onProgress(QStringLiteral("Téléchargement de la version ") + release.version + QStringLiteral("..."));
    checkDownload(release);
    const QString tempFolder = QString::fromStdString(platform::paths().tempFolder());
    const QString archivePath = tempFolder + QLatin1Char('\\') + release.filename;
    const QString extractFolder = tempFolder + QStringLiteral("\\extract");
    makeFolder(tempFolder);
    co_await downloadFile(release.downloadUrl, archivePath);
    co_await verifyArchive(release, archivePath);

    onProgress(QStringLiteral("Extraction des fichiers..."));
    co_await extractZip(archivePath, extractFolder);

    const bool wasRunning = co_await WindowsServiceManager::isServiceRunning();
    if (wasRunning) {
        onProgress(QStringLiteral("Arrêt du service..."));
        co_await WindowsServiceManager::stopService();
        co_await waitUntilStopped();
    }

    const QString installFolder = co_await WindowsServiceManager::getInstallPathApi();
    if (host_files::isDirectory(installFolder)) {
        onProgress(QStringLiteral("Sauvegarde de l'ancienne version..."));
        co_await moveToBackup(installFolder);
    }

    onProgress(QStringLiteral("Installation des nouveaux fichiers..."));
    makeFolder(installFolder);
    co_await copyDirectory(extractFolder, installFolder);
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
        co_await WindowsServiceManager::startService();
    }

    onProgress(QStringLiteral("Nettoyage..."));
    co_await cleanup(archivePath, extractFolder);
    onProgress(QStringLiteral("Mise à jour terminée avec succès !"));
}
