#include "platform/app_error.h"
#include "platform/blocking_worker.h"
#include "platform/platform.h"
#include "services/app_settings_service.h"
#include "services/config_service.h"
#include "services/util/failure_text.h"
#include "services/windows_service.h"

using namespace platform;

namespace {

// A blocking SCM call's outcome, with the error read on the thread that made it.
struct ScmCallOutcome {
    bool succeeded;
    std::uint32_t error;
};

// StartServiceW waits until the service has connected (up to 30 s): off the interface's thread.
QCoro::Task<ScmCallOutcome> startOnWorker(ScHandle service) {
    return runBlocking([service] {
        const bool started = scm().startService(service);
        return ScmCallOutcome{started, started ? 0 : scm().lastError()};
    });
}

// ControlService waits for the service's handler (up to 30 s): off the interface's thread.
QCoro::Task<ScmCallOutcome> stopOnWorker(ScHandle service, ServiceStatusRecord* status) {
    return runBlocking([service, status] {
        const bool sent = scm().controlService(service, service_control::Stop, status);
        return ScmCallOutcome{sent, sent ? 0 : scm().lastError()};
    });
}

} // namespace

QCoro::Task<ServiceResult> WindowsServiceManager::startService() {
    try {
        if (!co_await serviceExists()) {
            const ServiceResult installed = co_await installService();
            if (!installed.succeeded) {
                co_return installed;
            }
        }
        // The service always starts with the configuration the user last saved.
        const AppConfig config = co_await ConfigService::getAppConfigData();
        co_await AppSettingsService::updateAppSettings(config);
        co_return co_await startRegisteredService();
    } catch (const std::exception& error) {
        co_return ServiceResult::error(QStringLiteral("Exception: ") + errorText(error));
    }
}

QCoro::Task<ServiceResult> WindowsServiceManager::startRegisteredService() {
    ScopedScHandle manager(scm(), openScm(scm_access::ManagerConnect));
    if (!manager) {
        co_return ServiceResult::error(QStringLiteral("Impossible d'ouvrir le SCM ") +
                                       windowsCodeText(scm().lastError()));
    }
    ScopedScHandle service(scm(), openService(manager.get(), scm_access::ServiceStart |
                                                                 scm_access::ServiceQueryStatus));
    if (!service) {
        co_return ServiceResult::error(QStringLiteral("Impossible d'ouvrir le service ") +
                                       windowsCodeText(scm().lastError()));
    }
    if (const ScmCallOutcome started = co_await startOnWorker(service.get()); !started.succeeded) {
        const std::uint32_t code = started.error;
        if (code == scm_error::ServiceAlreadyRunning) {
            co_return ServiceResult::success(QStringLiteral("Service déjà en cours d'exécution"));
        }
        co_return ServiceResult::error(QStringLiteral("Échec du démarrage du service ") +
                                       windowsCodeText(code));
    }
    co_await waitForPendingState(service.get(), service_state::StartPending);
    if (co_await isServiceRunning()) {
        co_return ServiceResult::success(QStringLiteral("Service démarré avec succès"));
    }
    co_return ServiceResult::error(QStringLiteral("Le service n'a pas démarré correctement"));
}

QCoro::Task<ServiceResult> WindowsServiceManager::stopService() {
    try {
        ScopedScHandle manager(scm(), openScm(scm_access::ManagerConnect));
        if (!manager) {
            co_return ServiceResult::error(QStringLiteral("Impossible d'ouvrir le SCM ") +
                                           windowsCodeText(scm().lastError()));
        }
        ScopedScHandle service(
            scm(),
            openService(manager.get(), scm_access::ServiceStop | scm_access::ServiceQueryStatus));
        if (!service) {
            const std::uint32_t code = scm().lastError();
            if (code == scm_error::ServiceDoesNotExist) {
                co_return ServiceResult::success(QStringLiteral("Service déjà arrêté"));
            }
            co_return ServiceResult::error(QStringLiteral("Impossible d'ouvrir le service ") +
                                           windowsCodeText(code));
        }
        // Zero-filled and never read: the outcome comes from a fresh status read.
        ServiceStatusRecord ignoredStatus;
        if (const ScmCallOutcome sent = co_await stopOnWorker(service.get(), &ignoredStatus);
            !sent.succeeded) {
            const std::uint32_t code = sent.error;
            if (code == scm_error::ServiceNotActive) {
                co_return ServiceResult::success(QStringLiteral("Service déjà arrêté"));
            }
            co_return ServiceResult::error(QStringLiteral("Échec de l'arrêt du service ") +
                                           windowsCodeText(code));
        }
        co_await waitForPendingState(service.get(), service_state::StopPending);
        if (co_await isServiceRunning()) {
            co_return ServiceResult::error(
                QStringLiteral("Le service ne s'est pas arrêté correctement"));
        }
        co_return ServiceResult::success(QStringLiteral("Service arrêté avec succès"));
    } catch (const std::exception& error) {
        co_return ServiceResult::error(QStringLiteral("Exception: ") + errorText(error));
    }
}
