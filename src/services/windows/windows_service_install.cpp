#include "host_files.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/programs.h"
#include "services/util/console.h"
#include "services/util/failure_text.h"
#include "services/windows_service.h"

#include <QStringList>
#include <chrono>

using namespace platform;
using namespace std::chrono_literals;

namespace {

const QString runAsAdministrator =
    QStringLiteral("Exécutez cette application avec des privilèges administrateur.");

QStringList workingFolders(const QString& installPath) {
    return {installPath + QStringLiteral("\\logs"), installPath + QStringLiteral("\\data")};
}

void reportConfigStep(bool succeeded, const QString& success, const QString& warning) {
    printLine(succeeded ? success
                        : warning + QLatin1Char(' ') + windowsCodeText(scm().lastError()));
}

} // namespace

QCoro::Task<ServiceResult> WindowsServiceManager::installService() {
    try {
        if (co_await serviceExists()) {
            co_return ServiceResult::error(QStringLiteral("Le service TalvoraQuorvel existe déjà"));
        }
        const QString installPath = co_await getInstallPathApi();
        if (!host_files::isDirectory(installPath)) {
            co_return ServiceResult::error(QStringLiteral("L'api n'a pas été téléchargé"));
        }
        for (const QString& folder : workingFolders(installPath)) {
            if (!host_files::isDirectory(folder)) {
                // Refused (5) under Program Files for a user without elevation.
                paths().createDirectories(paths().toHost(folder.toStdString()));
                printLine(QStringLiteral("Répertoire créé: ") + folder);
            }
        }
        const QString executable = installPath + QStringLiteral("\\Quorvel.exe");
        if (!host_files::isFile(executable)) {
            co_return ServiceResult::error(QStringLiteral("L'exécutable n'existe pas: ") +
                                           executable);
        }
        printLine(QStringLiteral("Installation du service avec le compte LocalSystem..."));
        if (const auto failure = co_await registerService(executable)) {
            co_return *failure;
        }
        co_await setDirectoryPermissions();
        co_await platform::clock().sleep(3s);
        co_return ServiceResult::success(
            QStringLiteral("Service installé (compte LocalSystem) démarrage manuel"));
    } catch (const std::exception& error) {
        co_return ServiceResult::error(QStringLiteral("Exception lors de l'installation: ") +
                                       errorText(error));
    }
}

// Creates the registration and configures it; both handles are closed when it
// returns. Nothing means registered.
QCoro::Task<std::optional<ServiceResult>>
WindowsServiceManager::registerService(QString executable) {
    ScopedScHandle manager(scm(), openScm(scm_access::ManagerAllAccess));
    if (!manager) {
        co_return ServiceResult::error(QStringLiteral("Impossible d'ouvrir le SCM ") +
                                       windowsCodeText(scm().lastError()) + QLatin1Char('\n') +
                                       runAsAdministrator);
    }
    if (deleteLeftoverRegistration(manager.get())) {
        co_await platform::clock().sleep(2s);
    }
    const std::u16string name = serviceName.toStdU16String();
    const std::u16string display = displayName.toStdU16String();
    // Quoted: the default install folder holds spaces and parentheses.
    const std::u16string binaryPath =
        (QLatin1Char('"') + executable + QLatin1Char('"')).toStdU16String();
    const CreateServiceArgs args{
        name.c_str(),           display.c_str(),    scm_access::ServiceAllAccess,
        ServiceWin32OwnProcess, ServiceDemandStart, ServiceErrorNormal,
        binaryPath.c_str()};
    ScopedScHandle service(scm(), scm().createService(manager.get(), args));
    if (!service) {
        co_return ServiceResult::error(QStringLiteral("Échec de la création du service ") +
                                       windowsCodeText(scm().lastError()) + QLatin1Char('\n') +
                                       runAsAdministrator);
    }
    printLine(QStringLiteral("Service créé avec succès"));
    setServiceDescription(service.get());
    setDelayedAutoStart(service.get());
    configureFailureActions(service.get());
    co_return std::nullopt;
}

bool WindowsServiceManager::deleteLeftoverRegistration(ScHandle manager) {
    ScopedScHandle leftover(scm(), openService(manager, scm_access::Delete));
    if (!leftover) {
        return false;
    }
    scm().deleteService(leftover.get());
    return true;
}

void WindowsServiceManager::setServiceDescription(ScHandle service) {
    std::u16string text = description.toStdU16String();
    const ServiceDescriptionRecord record{text.data()};
    reportConfigStep(scm().changeServiceConfig2(service, service_config2::Description, &record),
                     QStringLiteral("Description du service définie"),
                     QStringLiteral("Avertissement: description non définie"));
}

void WindowsServiceManager::setDelayedAutoStart(ScHandle service) {
    const DelayedAutoStartRecord record{1};
    reportConfigStep(
        scm().changeServiceConfig2(service, service_config2::DelayedAutoStartInfo, &record),
        QStringLiteral("Service configuré en démarrage automatique différé"),
        QStringLiteral("Avertissement: démarrage différé non configuré"));
}

void WindowsServiceManager::configureFailureActions(ScHandle service) {
    // Restart after 5 s, then 10 s, then 30 s; the count resets after a day without failure.
    ScActionRecord actions[] = {
        {ScActionRestart, 5000}, {ScActionRestart, 10000}, {ScActionRestart, 30000}};
    const FailureActionsRecord record{86400, nullptr, nullptr, 3, actions};
    reportConfigStep(scm().changeServiceConfig2(service, service_config2::FailureActions, &record),
                     QStringLiteral("Options de récupération configurées"),
                     QStringLiteral("Avertissement: options de récupération non configurées"));
}

QCoro::Task<> WindowsServiceManager::setDirectoryPermissions() {
    printLine(QStringLiteral("Configuration des permissions des dossiers..."));
    try {
        const QString installPath = co_await getInstallPathApi();
        const QStringList accounts = {QStringLiteral("SYSTEM"), QStringLiteral("Administrators")};
        for (const QString& folder : workingFolders(installPath)) {
            for (const QString& account : accounts) {
                const QStringList arguments = {folder, QStringLiteral("/grant"),
                                               account + QStringLiteral(":(OI)(CI)F"),
                                               QStringLiteral("/T"), QStringLiteral("/Q")};
                co_await programs().run(QStringLiteral("icacls"), arguments);
            }
            printLine(QStringLiteral("Permissions définies pour: ") + folder);
        }
        printLine(QStringLiteral("Permissions des dossiers configurées avec succès"));
    } catch (const std::exception& error) {
        printLine(QStringLiteral("Erreur lors de la configuration des permissions: ") +
                  errorText(error));
    }
}
