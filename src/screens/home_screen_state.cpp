#include "home_screen_state.h"

#include "constants/constants.h"
#include "log_file.h"
#include "platform/app_error.h"
#include "providers/auth_provider.h"
#include "refresh_timer.h"
#include "self_update_controller.h"
#include "services/admin_service.h"
#include "services/config_service.h"
#include "services/sql_server_service.h"
#include "services/update_service.h"
#include "services/util/console.h"
#include "services/windows/host_files.h"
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
    // An API update cut short is undone before anything is read from the
    // install folder.
    const std::optional<ServiceResult> recovered =
        co_await UpdateService::recoverInterruptedUpdate();
    if (!self) {
        co_return;
    }
    if (recovered) {
        notify(recovered->message, recovered->succeeded ? Tone::Warning : Tone::Failure, 10s);
    }
    co_await updateAppConfig();
    if (!self) {
        co_return;
    }
    // "Erreur: " and an unreadable record's reason stay up through the first
    // refresh, which would otherwise clear them before they are seen.
    co_await loadStatus({.all = true}, !statusMessage_.isEmpty());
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

QCoro::Task<> HomeScreenState::loadStatus(RefreshFlags flags, bool keepsStatusMessage) {
    const QPointer<HomeScreenState> self(this);
    const bool all = flags.all == true;
    isLoading_ = true;
    isFullRefresh_ = all;
    if (all && !keepsStatusMessage) {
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

namespace {

// What one refresh has read, kept until its step stores it; the Sage
// programs are read once for the two steps that need them.
struct Readings {
    std::optional<ServiceStatus> serviceStatus;
    std::optional<QList<ApiKeyDto>> apiKeys;
    std::optional<QString> installedApiVersion;
    std::optional<ReleaseInfo> latestRelease;
    std::optional<QString> lookupFailure;
    bool updateApiAvailable = false;
    std::optional<QList<SageInstallDto>> sagePrograms;
    bool hasErrorLog = false;
};

QCoro::Task<> readFirewallRule(Readings&) {
    co_await WindowsServiceManager::ensureFirewallRule();
}

QCoro::Task<> readNothing(Readings&) {
    co_return;
}

QCoro::Task<> readServiceStatus(Readings& readings) {
    readings.serviceStatus = co_await WindowsServiceManager::getServiceStatus();
}

QCoro::Task<> readApiKeys(Readings& readings) {
    readings.apiKeys = co_await SqlServerService::getApiKeys();
}

QCoro::Task<> readInstalledApiVersion(Readings& readings) {
    readings.installedApiVersion = co_await WindowsServiceManager::getInstalledApiVersion();
}

// A release store that cannot answer is reported, and the refresh goes on
// without a release: the Sage card must still say what is installed, above
// all when no release exists yet for that Sage version.
QCoro::Task<> readLatestRelease(Readings& readings) {
    try {
        readings.latestRelease = co_await UpdateService::getLatestApiReleaseInfo();
    } catch (const std::exception& error) {
        readings.lookupFailure = errorText(error);
    }
}

QCoro::Task<> readUpdateApiAvailable(Readings& readings) {
    readings.updateApiAvailable =
        co_await UpdateService::isUpdateApiAvailable(readings.latestRelease);
}

QCoro::Task<> readSagePrograms(Readings& readings) {
    if (!readings.sagePrograms) {
        readings.sagePrograms = co_await WindowsProgram::getSagePrograms();
    }
}

QCoro::Task<> readErrorLog(Readings& readings) {
    readings.hasErrorLog = co_await WindowsServiceManager::hasErrorLog();
}

} // namespace

// The steps of a refresh, in their order. Each one runs when the refresh's
// flags select it: reads (and may wait), then stores what it read as long as
// the state still exists, and waits for the frame that shows it. A failure
// leaves the values stored so far.
QCoro::Task<> HomeScreenState::runRefreshSteps(RefreshFlags flags) {
    struct Step {
        bool (*selected)(const RefreshFlags&);
        QCoro::Task<> (*read)(Readings&);
        void (*store)(HomeScreenState&, Readings&);
    };
    static const Step steps[] = {
        {[](const RefreshFlags& f) { return f.all == true; }, readFirewallRule,
         [](HomeScreenState&, Readings&) {}},
        {[](const RefreshFlags& f) { return f.all == true; }, readNothing,
         [](HomeScreenState& state, Readings&) {
             if (state.selfUpdateController_) {
                 state.selfUpdateController_->check();
             }
         }},
        {[](const RefreshFlags& f) { return runs(f.all, f.serviceStatus); }, readServiceStatus,
         [](HomeScreenState& state, Readings& read) {
             state.serviceStatus_ = std::move(read.serviceStatus);
             state.updateTimer();
         }},
        {[](const RefreshFlags& f) { return runs(f.all, f.apiKeys); }, readApiKeys,
         [](HomeScreenState& state, Readings& read) {
             state.apiKeys_ = std::move(read.apiKeys);
             emit state.changed();
         }},
        {[](const RefreshFlags& f) { return runs(f.all, f.installedApiVersion); },
         readInstalledApiVersion,
         [](HomeScreenState& state, Readings& read) {
             state.installedApiVersion_ = std::move(read.installedApiVersion);
         }},
        {[](const RefreshFlags& f) { return f.all == true || f.updateApiAvailable == true; },
         readLatestRelease,
         [](HomeScreenState& state, Readings& read) {
             if (read.lookupFailure) {
                 state.statusMessage_ = QStringLiteral("Erreur: ") + *read.lookupFailure;
             }
             state.latestRelease_ = read.latestRelease;
         }},
        {[](const RefreshFlags& f) { return runs(f.all, f.updateApiAvailable); },
         readUpdateApiAvailable,
         [](HomeScreenState& state, Readings& read) {
             state.updateApiAvailable_ = read.updateApiAvailable;
         }},
        {[](const RefreshFlags& f) { return runs(f.all, f.sageInstalledVersions); },
         readSagePrograms,
         [](HomeScreenState& state, Readings& read) {
             state.sageInstalledVersions_ =
                 WindowsProgram::getSageMajorVersions(*read.sagePrograms);
         }},
        {[](const RefreshFlags& f) { return runs(f.all, f.objetsMetiersVersion); },
         readSagePrograms,
         [](HomeScreenState& state, Readings& read) {
             state.objetsMetiersVersion_ =
                 WindowsProgram::getObjetsMetiersMajorVersion(*read.sagePrograms);
         }},
        {[](const RefreshFlags& f) { return runs(f.all, f.checkLogFile); }, readErrorLog,
         [](HomeScreenState& state, Readings& read) { state.hasErrorLog_ = read.hasErrorLog; }},
    };

    const QPointer<HomeScreenState> self(this);
    Readings readings;
    if (!co_await waitForFrame()) {
        co_return;
    }
    for (const Step& step : steps) {
        if (!step.selected(flags)) {
            continue;
        }
        co_await step.read(readings);
        if (!self) {
            co_return;
        }
        step.store(*this, readings);
        if (!co_await waitForFrame()) {
            co_return;
        }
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
