#include "home_screen_state.h"

#include "constants/constants.h"
#include "log_file.h"
#include "platform/app_error.h"
#include "providers/auth_provider.h"
#include "refresh_timer.h"
#include "self_update_controller.h"
#include "services/admin_service.h"
#include "services/config_service.h"
#include "services/util/console.h"
#include "services/windows/host_files.h"
#include "services/sql_server_service.h"
#include "services/update_service.h"
#include "services/windows_program.h"

using namespace std::chrono_literals;
using Tone = HomeScreenHooks::Tone;

namespace {

bool runs(const std::optional<bool>& all, const std::optional<bool>& flag) {
    return flag == true || (all == true && flag != false);
}

const QString incompleteConfigurationNotice = QStringLiteral(
    "Configuration incomplète. Veuillez configurer l'application avant de démarrer le service.");

} // namespace

HomeScreenState::HomeScreenState(AuthProvider& auth, HomeScreenHooks hooks, QObject* parent)
    : QObject(parent), auth_(auth), hooks_(std::move(hooks)) {}

HomeScreenState::~HomeScreenState() {
    stopTimer();
}

bool HomeScreenState::canStartService() const {
    if (!appConfig_ || !appConfig_->configDone) {
        return false;
    }
    if (!sageInstalledVersions_ || sageInstalledVersions_->size() != 1) {
        return false;
    }
    if (objetsMetiersVersion_ != sageInstalledVersions_->first()) {
        return false;
    }
    return AdminService::isRunningAsAdmin();
}

void HomeScreenState::start() {
    loadInitialData();
    selfUpdateController_ = new SelfUpdateController(
        QUrl(AppConstants::releaseStoreBaseUrl() +
             QStringLiteral("/releases/manager/app/app-archive.json")),
        [endProcess = hooks_.endProcess] {
            if (endProcess) {
                endProcess();
            }
        },
        this);
    loadSelfUpdateTexts();
}

QCoro::Task<> HomeScreenState::loadSelfUpdateTexts() {
    const QPointer<SelfUpdateController> controller(selfUpdateController_);
    try {
        SelfUpdateTexts texts = co_await SelfUpdateTexts::load();
        if (controller) {
            controller->setTexts(std::move(texts));
        }
    } catch (const std::exception& error) {
        printLine(errorText(error));
    }
}

QCoro::Task<> HomeScreenState::loadInitialData() {
    const QPointer<HomeScreenState> self(this);
    co_await updateAppConfig();
    if (!self) {
        co_return;
    }
    co_await loadStatus({.all = true});
}

QCoro::Task<> HomeScreenState::updateAppConfig() {
    const QPointer<HomeScreenState> self(this);
    try {
        AppConfig config = co_await ConfigService::getAppConfigData();
        if (!self) {
            co_return;
        }
        appConfig_ = std::move(config);
        emit changed();
    } catch (const std::exception& error) {
        if (self) {
            statusMessage_ = QStringLiteral("Erreur: ") + errorText(error);
            emit changed();
        }
    }
}

QCoro::Task<bool> HomeScreenState::waitForFrame() {
    const QPointer<HomeScreenState> self(this);
    co_await hooks_.waitForFrame();
    co_return !self.isNull();
}

QCoro::Task<> HomeScreenState::loadStatus(RefreshFlags flags) {
    const QPointer<HomeScreenState> self(this);
    const bool all = flags.all == true;
    isLoading_ = true;
    isFullRefresh_ = all;
    if (all) {
        statusMessage_.clear();
    }
    emit changed();
    try {
        co_await runRefreshSteps(flags);
    } catch (const std::exception& error) {
        if (!self) {
            co_return;
        }
        statusMessage_ = QStringLiteral("Erreur: ") + errorText(error);
    }
    if (!self) {
        co_return;
    }
    isLoading_ = false;
    if (all) {
        isFullRefresh_ = false;
    }
    emit changed();
}

// Steps 1 to 8 of a refresh. Returns early, storing nothing more, as soon as
// the state is gone; a failure leaves the values stored so far.
QCoro::Task<> HomeScreenState::runRefreshSteps(RefreshFlags flags) {
    const QPointer<HomeScreenState> self(this);
    const bool all = flags.all == true;
    if (!co_await waitForFrame()) {
        co_return;
    }
    if (all) {
        co_await WindowsServiceManager::ensureFirewallRule();
        if (!self || !co_await waitForFrame()) {
            co_return;
        }
        if (selfUpdateController_) {
            selfUpdateController_->check();
        }
        if (!co_await waitForFrame()) {
            co_return;
        }
    }
    if (runs(flags.all, flags.serviceStatus)) {
        ServiceStatus status = co_await WindowsServiceManager::getServiceStatus();
        if (!self) {
            co_return;
        }
        serviceStatus_ = std::move(status);
        updateTimer();
        if (!co_await waitForFrame()) {
            co_return;
        }
    }
    if (runs(flags.all, flags.apiKeys)) {
        std::optional<QList<ApiKeyDto>> keys = co_await SqlServerService::getApiKeys();
        if (!self) {
            co_return;
        }
        apiKeys_ = std::move(keys);
        emit changed();
        if (!co_await waitForFrame()) {
            co_return;
        }
    }
    if (runs(flags.all, flags.installedApiVersion)) {
        std::optional<QString> version = co_await WindowsServiceManager::getInstalledApiVersion();
        if (!self) {
            co_return;
        }
        installedApiVersion_ = std::move(version);
        if (!co_await waitForFrame()) {
            co_return;
        }
    }
    if (all || flags.updateApiAvailable == true) {
        // A release store that cannot answer is reported, and the refresh goes
        // on without a release: the Sage card must still say what is installed,
        // above all when no release exists yet for that Sage version.
        std::optional<ReleaseInfo> release;
        std::optional<QString> lookupFailure;
        try {
            release = co_await UpdateService::getLatestApiReleaseInfo();
        } catch (const std::exception& error) {
            lookupFailure = errorText(error);
        }
        if (!self) {
            co_return;
        }
        if (lookupFailure) {
            statusMessage_ = QStringLiteral("Erreur: ") + *lookupFailure;
        }
        latestRelease_ = std::move(release);
        if (!co_await waitForFrame()) {
            co_return;
        }
        if (runs(flags.all, flags.updateApiAvailable)) {
            const bool available = co_await UpdateService::isUpdateApiAvailable(latestRelease_);
            if (!self) {
                co_return;
            }
            updateApiAvailable_ = available;
            if (!co_await waitForFrame()) {
                co_return;
            }
        }
    }
    const bool readsSageVersions = runs(flags.all, flags.sageInstalledVersions);
    const bool readsObjetsMetiers = runs(flags.all, flags.objetsMetiersVersion);
    if (readsSageVersions || readsObjetsMetiers) {
        const QList<SageInstallDto> programs = co_await WindowsProgram::getSagePrograms();
        if (!self) {
            co_return;
        }
        if (readsSageVersions) {
            sageInstalledVersions_ = WindowsProgram::getSageMajorVersions(programs);
            if (!co_await waitForFrame()) {
                co_return;
            }
        }
        if (readsObjetsMetiers) {
            objetsMetiersVersion_ = WindowsProgram::getObjetsMetiersMajorVersion(programs);
            if (!co_await waitForFrame()) {
                co_return;
            }
        }
    }
    if (runs(flags.all, flags.checkLogFile)) {
        const bool hasLog = co_await WindowsServiceManager::hasErrorLog();
        if (!self) {
            co_return;
        }
        hasErrorLog_ = hasLog;
        co_await waitForFrame();
    }
}

void HomeScreenState::updateTimer() {
    if (!serviceStatus_) {
        return;
    }
    if (serviceStatus_->isRunning) {
        startTimer();
    } else {
        stopTimer();
    }
}

void HomeScreenState::startTimer() {
    if (refreshTimer_) {
        return;
    }
    refreshTimer_ = new RefreshTimer(refreshPeriod, this);
    connect(refreshTimer_, &RefreshTimer::tick, this, &HomeScreenState::onTick);
}

void HomeScreenState::stopTimer() {
    if (refreshTimer_) {
        refreshTimer_->stop();
        refreshTimer_ = nullptr;
    }
}

void HomeScreenState::onTick() {
    RefreshFlags flags{.serviceStatus = true, .checkLogFile = true};
    if (!apiKeys_ || apiKeys_->isEmpty()) {
        flags.apiKeys = true;
    }
    loadStatus(flags);
}

void HomeScreenState::notify(const QString& text, Tone tone, std::chrono::milliseconds duration) {
    if (hooks_.notify) {
        hooks_.notify(text, tone, duration);
    }
}

QCoro::Task<> HomeScreenState::toggleService() {
    const QPointer<HomeScreenState> self(this);
    if (!serviceStatus_) {
        co_return;
    }
    const bool isRunning = serviceStatus_->isRunning;
    if (!isRunning && isConfigIncomplete()) {
        notify(incompleteConfigurationNotice, Tone::Warning, 5s);
        const bool configure = co_await hooks_.askToConfigure();
        if (self && configure) {
            co_await showConfigScreen();
        }
        co_return;
    }
    isLoading_ = true;
    statusMessage_.clear();
    emit changed();
    try {
        // Two plain awaits: GCC 12 mishandles co_await inside a conditional expression.
        std::optional<ServiceResult> outcome;
        if (isRunning) {
            outcome = co_await WindowsServiceManager::stopService();
        } else {
            outcome = co_await WindowsServiceManager::startService();
        }
        const ServiceResult result = *outcome;
        if (!self) {
            co_return;
        }
        statusMessage_ = result.message;
        if (result.succeeded) {
            loadStatus({.serviceStatus = true, .checkLogFile = true});
            notify(result.message, Tone::Success, 4s);
        } else {
            notify(result.message, Tone::Failure, 5s);
            showLogs(true);
        }
    } catch (const std::exception& error) {
        if (!self) {
            co_return;
        }
        statusMessage_ = QStringLiteral("Erreur: ") + errorText(error);
        notify(statusMessage_, Tone::Failure, 4s);
    }
    if (!self) {
        co_return;
    }
    isLoading_ = false;
    emit changed();
}

QCoro::Task<> HomeScreenState::showLogs(bool ifNotEmpty) {
    const QPointer<HomeScreenState> self(this);
    QString path;
    QString text;
    try {
        path = co_await WindowsServiceManager::getInstallPathApi() +
               WindowsServiceManager::errorLogSuffix;
        if (ifNotEmpty && !co_await WindowsServiceManager::hasErrorLog()) {
            co_return;
        }
        if (!host_files::isFile(path)) {
            text = QStringLiteral("Fichier de logs introuvable :\n") + path;
        } else {
            text = co_await readLogFile(path);
            if (!self) {
                co_return;
            }
            hasErrorLog_ = true;
            emit changed();
        }
    } catch (const std::exception& error) {
        path.clear();
        text = QStringLiteral("Erreur lors de la lecture des logs :\n") + errorText(error);
    }
    if (self) {
        hooks_.showLogDialog(path, text);
    }
}

QCoro::Task<> HomeScreenState::showConfigScreen() {
    co_await hooks_.showConfigScreen();
}

QCoro::Task<> HomeScreenState::performUpdate() {
    const QPointer<HomeScreenState> self(this);
    if (!latestRelease_) {
        co_return;
    }
    isUpdating_ = true;
    statusMessage_.clear();
    emit changed();
    const auto onProgress = [self](const QString& text) {
        if (self) {
            self->statusMessage_ = text;
            emit self->changed();
        }
    };
    try {
        co_await UpdateService::performUpdate(*latestRelease_, onProgress);
        if (self) {
            statusMessage_ = QStringLiteral("Mise à jour terminée avec succès !");
            notify(QStringLiteral("Mise à jour terminée avec succès"), Tone::Success, 4s);
        }
    } catch (const std::exception& error) {
        if (self) {
            statusMessage_ = QStringLiteral("Erreur mise à jour: ") + errorText(error);
            notify(statusMessage_, Tone::Failure, 5s);
        }
    }
    if (!self) {
        co_return;
    }
    isUpdating_ = false;
    emit changed();
    co_await loadStatus(
        {.serviceStatus = true, .installedApiVersion = true, .updateApiAvailable = true});
}

QCoro::Task<> HomeScreenState::handleLogout() {
    const QPointer<HomeScreenState> self(this);
    try {
        co_await auth_.logout();
    } catch (const std::exception& error) {
        if (self) {
            notify(QStringLiteral("Erreur: ") + errorText(error), Tone::Failure, 4s);
        }
    }
}
