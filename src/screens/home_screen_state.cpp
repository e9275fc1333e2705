/*
 * Reads the service, the API, the installed programs and the configuration, keeps the results as
 * fields and emits changed() so that a view can redraw. Nearly all reading goes through
 * loadStatus, which runs a fixed table of steps picked by flags; the first load, a timer tick, a
 * service toggle and an API update each call it with their own flags. A running service keeps a
 * timer alive, whose ticks read the status again. The work is done in coroutines that may outlast
 * the object, so they hold a QPointer to it and test it after a wait before touching fields.
 * Dialogs and notices go out through hooks_.
 */
#include "home_screen_state.h"

#include "constants/constants.h"
#include "log_file.h"
#include "platform/app_error.h"
#include "platform/clock.h"
#include "providers/auth_provider.h"
#include "refresh_timer.h"
#include "self_update_controller.h"
#include "services/admin_service.h"
#include "services/config_service.h"
#include "services/report/diagnostic_report_service.h"
#include "services/sql_server_service.h"
#include "services/update_service.h"
#include "services/util/console.h"
#include "services/windows/host_files.h"
#include "services/windows_program.h"

#include <QElapsedTimer>

using namespace std::chrono_literals;
using Tone = HomeScreenHooks::Tone;

namespace {

// An explicit flag wins over all, and an unset one follows it. With all = true, an unset flag runs
// the step and false leaves it out; with all unset, true alone runs it.
bool runs(const std::optional<bool>& all, const std::optional<bool>& flag) {
    return flag == true || (all == true && flag != false);
}

const QString incompleteConfigurationNotice = QStringLiteral(
    "Configuration incomplète. Veuillez configurer l'application avant de démarrer le service.");

} // namespace

// waitForFrame, askToConfigure, showConfigScreen and showLogDialog are called without a test, so
// the caller must supply them. notify, endProcess and showReportCreated are tested first and may
// be left empty.
HomeScreenState::HomeScreenState(AuthProvider& auth, HomeScreenHooks hooks, QObject* parent)
    : QObject(parent), auth_(auth), hooks_(std::move(hooks)) {}

// Coroutines still waiting are not cancelled here. When they resume, their QPointer is null and
// they leave without using the fields.
HomeScreenState::~HomeScreenState() {
    stopTimer();
}

bool HomeScreenState::canStartService() const {
    if (!appConfig_ || !appConfig_->configDone) {
        return false;
    }
    // Exactly one Sage major version must be installed, and the Objets Métiers must have the same
    // one. With versions {9} and Objets Métiers 9 the test passes; {9, 10} fails here whatever the
    // Objets Métiers are, and so does a list not read yet.
    if (!sageInstalledVersions_ || sageInstalledVersions_->size() != 1) {
        return false;
    }
    // An absent Objets Métiers version is an empty optional, which differs from every number, so
    // it is refused here too.
    if (objetsMetiersVersion_ != sageInstalledVersions_->first()) {
        return false;
    }
    return AdminService::isRunningAsAdmin();
}

void HomeScreenState::start() {
    // Not awaited: the coroutine runs up to its first real wait, then start() goes on. The refresh
    // may therefore meet a null selfUpdateController_, which its step tests for.
    loadInitialData();
    selfUpdateController_ = new SelfUpdateController(
        QUrl(AppConstants::releaseStoreBaseUrl() +
             QStringLiteral("/releases/manager/app/app-archive.json")),
        [endProcess = hooks_.endProcess] {
            // The lambda holds its own copy of the hook, so it does not reach back into this
            // object when it is called.
            if (endProcess) {
                endProcess();
            }
        },
        this);
    loadSelfUpdateTexts();
}

QCoro::Task<> HomeScreenState::loadSelfUpdateTexts() {
    // The controller is watched rather than the state, as it is the one object used after the
    // wait. A failed load is printed and the controller keeps the texts it had.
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
    // An empty result means there is nothing to tell. Even a successful recovery is shown as a
    // warning, since it means that an update did not complete.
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

// Does not throw on a failed read: the error goes to statusMessage_ and appConfig_ keeps its
// former value, so loadInitialData still goes on to the first refresh. An appConfig_ left empty
// makes canStartService() refuse.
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

// Returns whether the state still exists after the wait. On false the caller must return at once
// without touching a member; self can still be read here because it lives in the coroutine's own
// frame.
QCoro::Task<bool> HomeScreenState::waitForFrame() {
    const QPointer<HomeScreenState> self(this);
    co_await hooks_.waitForFrame();
    co_return !self.isNull();
}

// Wraps runRefreshSteps with the loading flags and turns its exception into statusMessage_. A
// partial refresh leaves the message in place, which lets the result of a toggle or an update stay
// visible while the values are read again.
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
    // Reached after a failure as well, so an error does not leave the view loading.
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
    bool firewallRule = false;
    std::optional<ServiceStatus> serviceStatus;
    // Empty means there is no key table, whereas an empty list means a table without keys; the
    // report words them as "aucune table" and "0 clé(s)".
    std::optional<QList<ApiKeyDto>> apiKeys;
    std::optional<QString> installedApiVersion;
    std::optional<ReleaseInfo> latestRelease;
    // Set in place of an exception by readLatestRelease, so that the later steps still run.
    std::optional<QString> lookupFailure;
    bool updateApiAvailable = false;
    std::optional<QList<SageInstallDto>> sagePrograms;
    bool hasErrorLog = false;
};

QCoro::Task<> readFirewallRule(Readings& readings) {
    readings.firewallRule = co_await WindowsServiceManager::ensureFirewallRule();
}

// For a step that acts wholly in its store function; the loop calls read without testing for null.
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

// Relies on the release step having run earlier in the same refresh. Both updateApiAvailable =
// true and all = true select that step, so the release has been looked up whenever this runs;
// after a failed lookup it is empty.
QCoro::Task<> readUpdateApiAvailable(Readings& readings) {
    readings.updateApiAvailable =
        co_await UpdateService::isUpdateApiAvailable(readings.latestRelease);
}

QCoro::Task<> readSagePrograms(Readings& readings) {
    // Two steps share this reader. The first one selected fills the list and the second reuses it,
    // and either also works when selected alone.
    if (!readings.sagePrograms) {
        readings.sagePrograms = co_await WindowsProgram::getSagePrograms();
    }
}

QCoro::Task<> readErrorLog(Readings& readings) {
    readings.hasErrorLog = co_await WindowsServiceManager::hasErrorLog();
}

QString orNone(const std::optional<QString>& value, const QString& none) {
    return value ? *value : none;
}

QString versionsText(const QList<int>& versions) {
    QStringList texts;
    for (const int version : versions) {
        texts << QString::number(version);
    }
    return texts.isEmpty() ? QStringLiteral("aucun") : texts.join(QStringLiteral(", "));
}

} // namespace

// The steps of a refresh, in their order. Each one runs when the refresh's
// flags select it: reads (and may wait), then stores what it read as long as
// the state still exists, and waits for the frame that shows it. A failure
// leaves the values stored so far. What each step found, and how long it
// took, is kept for the diagnostic report.
QCoro::Task<> HomeScreenState::runRefreshSteps(RefreshFlags flags) {
    // The members are plain function pointers, so the lambdas in the table capture nothing and the
    // table can be static. Whatever belongs to one refresh must come in through the arguments.
    struct Step {
        const char* name;
        bool (*selected)(const RefreshFlags&);
        QCoro::Task<> (*read)(Readings&);
        void (*store)(HomeScreenState&, Readings&);
        QString (*finding)(const HomeScreenState&, const Readings&);
    };
    static const Step steps[] = {
        {"Règle du pare-feu", [](const RefreshFlags& f) { return f.all == true; }, readFirewallRule,
         [](HomeScreenState&, Readings&) {},
         [](const HomeScreenState&, const Readings& read) {
             return read.firewallRule ? QStringLiteral("en place")
                                      : QStringLiteral("non vérifiée ou absente");
         }},
        {"Mise à jour du gestionnaire", [](const RefreshFlags& f) { return f.all == true; },
         readNothing,
         [](HomeScreenState& state, Readings&) {
             if (state.selfUpdateController_) {
                 state.selfUpdateController_->check();
             }
         },
         [](const HomeScreenState&, const Readings&) { return QStringLiteral("demandée"); }},
        {"Statut du service", [](const RefreshFlags& f) { return runs(f.all, f.serviceStatus); },
         readServiceStatus,
         [](HomeScreenState& state, Readings& read) {
             // The status is stored first because updateTimer() reads it. superviseService() is
             // not awaited, so its slower checks do not hold back the following steps; it emits
             // changed() itself when done.
             state.serviceStatus_ = read.serviceStatus;
             state.updateTimer();
             state.superviseService();
         },
         [](const HomeScreenState&, const Readings& read) {
             return read.serviceStatus ? read.serviceStatus->statusText : QString();
         }},
        {"Clés API", [](const RefreshFlags& f) { return runs(f.all, f.apiKeys); }, readApiKeys,
         [](HomeScreenState& state, Readings& read) {
             state.apiKeys_ = read.apiKeys;
             emit state.changed();
         },
         [](const HomeScreenState&, const Readings& read) {
             return read.apiKeys ? QStringLiteral("%1 clé(s)").arg(read.apiKeys->size())
                                 : QStringLiteral("aucune table");
         }},
        {"Version installée de l'API",
         [](const RefreshFlags& f) { return runs(f.all, f.installedApiVersion); },
         readInstalledApiVersion,
         [](HomeScreenState& state, Readings& read) {
             state.installedApiVersion_ = read.installedApiVersion;
         },
         [](const HomeScreenState&, const Readings& read) {
             return orNone(read.installedApiVersion, QStringLiteral("aucune"));
         }},
        {"Dernière version publiée",
         [](const RefreshFlags& f) { return f.all == true || f.updateApiAvailable == true; },
         readLatestRelease,
         [](HomeScreenState& state, Readings& read) {
             if (read.lookupFailure) {
                 state.statusMessage_ = QStringLiteral("Erreur: ") + *read.lookupFailure;
             }
             // Stored after a failed lookup too, which empties the former release. performUpdate()
             // then returns at once, as it has nothing to install.
             state.latestRelease_ = read.latestRelease;
         },
         [](const HomeScreenState&, const Readings& read) {
             if (read.lookupFailure) {
                 return QStringLiteral("Erreur: ") + *read.lookupFailure;
             }
             return read.latestRelease ? read.latestRelease->version : QStringLiteral("aucune");
         }},
        {"Mise à jour de l'API",
         [](const RefreshFlags& f) { return runs(f.all, f.updateApiAvailable); },
         readUpdateApiAvailable,
         [](HomeScreenState& state, Readings& read) {
             state.updateApiAvailable_ = read.updateApiAvailable;
         },
         [](const HomeScreenState&, const Readings& read) {
             return read.updateApiAvailable ? QStringLiteral("disponible")
                                            : QStringLiteral("aucune");
         }},
        {"Programmes Sage",
         [](const RefreshFlags& f) { return runs(f.all, f.sageInstalledVersions); },
         readSagePrograms,
         [](HomeScreenState& state, Readings& read) {
             // The list is filled by this point: readSagePrograms either sets it or throws, and a
             // throw skips the store.
             state.sageInstalledVersions_ =
                 WindowsProgram::getSageMajorVersions(*read.sagePrograms);
         },
         [](const HomeScreenState& state, const Readings&) {
             // Taken from the state, since the major versions are worked out in the store function
             // and are not in the readings.
             return versionsText(state.sageInstalledVersions_.value_or(QList<int>()));
         }},
        {"Objets Métiers",
         [](const RefreshFlags& f) { return runs(f.all, f.objetsMetiersVersion); },
         readSagePrograms,
         [](HomeScreenState& state, Readings& read) {
             state.objetsMetiersVersion_ =
                 WindowsProgram::getObjetsMetiersMajorVersion(*read.sagePrograms);
         },
         [](const HomeScreenState& state, const Readings&) {
             return state.objetsMetiersVersion_ ? QString::number(*state.objetsMetiersVersion_)
                                                : QStringLiteral("absent");
         }},
        {"Journal d'erreurs", [](const RefreshFlags& f) { return runs(f.all, f.checkLogFile); },
         readErrorLog,
         [](HomeScreenState& state, Readings& read) { state.hasErrorLog_ = read.hasErrorLog; },
         [](const HomeScreenState&, const Readings& read) {
             return read.hasErrorLog ? QStringLiteral("présent") : QStringLiteral("absent ou vide");
         }},
    };

    const QPointer<HomeScreenState> self(this);
    // Each read gets a reference to this local, so it must be awaited before the function goes on,
    // as the loop does.
    Readings readings;
    RefreshRecord record{platform::clock().now(), flags.all == true, {}};
    // Waits once before the first read, so that the loading state just announced by loadStatus can
    // be drawn.
    if (!co_await waitForFrame()) {
        co_return;
    }
    for (const Step& step : steps) {
        // For example, {.serviceStatus = true, .checkLogFile = true} runs two steps of the table
        // and passes over the rest, which leave no entry in the record.
        if (!step.selected(flags)) {
            continue;
        }
        QElapsedTimer took;
        took.start();
        try {
            co_await step.read(readings);
        } catch (const std::exception& error) {
            if (self) {
                record.steps.append({QString::fromUtf8(step.name),
                                     QStringLiteral("Erreur: ") + errorText(error),
                                     took.elapsed()});
                // The record is kept before the exception leaves, with the failed step as its last
                // entry. loadStatus then shows the error, and the remaining steps do not run.
                keepRefreshRecord(record);
            }
            throw;
        }
        if (!self) {
            co_return;
        }
        // Store must come before finding, because some findings read the value just stored. The
        // time noted covers the read, the store and the finding, but not the wait for the frame.
        step.store(*this, readings);
        record.steps.append(
            {QString::fromUtf8(step.name), step.finding(*this, readings), took.elapsed()});
        if (!co_await waitForFrame()) {
            co_return;
        }
    }
    keepRefreshRecord(record);
}

void HomeScreenState::keepRefreshRecord(const RefreshRecord& record) {
    lastRefresh_ = record;
    // Timer ticks replace lastRefresh_ with a record of a few steps, so the last full one is held
    // apart for the report.
    if (record.full) {
        lastFullRefresh_ = record;
    }
}

// One round after each status read: the service's process, the restarts of
// the last day, and, while it runs, whether the API answers. A round still
// under way when the next status read comes lets that read go by.
QCoro::Task<> HomeScreenState::superviseService() {
    if (isSupervising_) {
        co_return;
    }
    const QPointer<HomeScreenState> self(this);
    isSupervising_ = true;
    const std::optional<WindowsServiceManager::ServiceProcess> process =
        co_await WindowsServiceManager::getServiceProcess();
    if (!self) {
        co_return;
    }
    // The process is observed at this time, and crashes are asked for from exactly one day before
    // it.
    const QDateTime readAt = platform::clock().now();
    supervision_.observeProcess(process, readAt);
    std::optional<QList<QDateTime>> crashes =
        co_await WindowsServiceManager::getServiceCrashTimes(readAt.addDays(-1));
    if (!self) {
        co_return;
    }
    supervision_.observeCrashTimes(std::move(crashes));
    // Stays empty when the API was not asked: service not running, configuration not read, or port
    // missing or out of range. Empty is thus distinct from false, an API that was asked and did
    // not answer.
    std::optional<bool> answered;
    const std::optional<qint64> port = appConfig_ ? appConfig_->quorvelHttpsPort : std::nullopt;
    // The range is tested before the cast to quint16, which would wrap a larger number: 70000
    // would become 4464 and another port would be probed.
    if (process && process->state == platform::service_state::Running && port && *port > 0 &&
        *port <= 65535) {
        answered = co_await WindowsServiceManager::isApiAnswering(quint16(*port), probeTimeLimit);
        if (!self) {
            co_return;
        }
    }
    // The clock is read again because the probe may have taken a while, and the answer is dated
    // after it. Health is worked out last, once the process, crashes and answer of this round are
    // in.
    const QDateTime now = platform::clock().now();
    supervision_.observeAnswer(answered, now);
    serviceHealth_ = supervision_.health(now);
    isSupervising_ = false;
    emit changed();
}

DashboardFacts HomeScreenState::dashboardFacts() const {
    // The health figures come from the last completed supervision round, so they can be older than
    // lastRefresh_.
    return DashboardFacts{lastRefresh_, lastFullRefresh_, serviceHealth_.restarts,
                          serviceHealth_.restartsSeenByTheDashboard, apiKeys_};
}

void HomeScreenState::updateTimer() {
    // An unknown status leaves the timer as it is, neither starting nor stopping it.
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
    // Each status read of a running service comes through here, ticks included. Keeping the
    // existing timer stops those reads from restarting its period.
    if (refreshTimer_) {
        return;
    }
    refreshTimer_ = new RefreshTimer(refreshPeriod, this);
    connect(refreshTimer_, &RefreshTimer::tick, this, &HomeScreenState::onTick);
}

void HomeScreenState::stopTimer() {
    if (refreshTimer_) {
        refreshTimer_->stop();
        // Clearing the pointer is what lets startTimer() create a new timer when the service runs
        // again.
        refreshTimer_ = nullptr;
    }
}

void HomeScreenState::onTick() {
    RefreshFlags flags{.serviceStatus = true, .checkLogFile = true};
    // Keys are read on a tick only while none are known. Once the list holds one, ticks leave it
    // alone and a full refresh brings it up to date.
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
    // Read once, before any wait, so that a status refresh arriving meanwhile cannot turn a stop
    // into a start.
    const bool isRunning = serviceStatus_->isRunning;
    // Only a start needs a complete configuration; a running service can be stopped without one.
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
            // Not awaited, so the notice appears without waiting for the new status. Being
            // partial, this refresh does not clear the message set above.
            loadStatus({.serviceStatus = true, .checkLogFile = true});
            notify(result.message, Tone::Success, 4s);
        } else {
            notify(result.message, Tone::Failure, 5s);
            // With true, the dialog opens only if there is an error log to show, so a failure that
            // logged nothing leaves just the notice.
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

// Missing files and read errors are shown as the dialog's text instead of being thrown. With
// ifNotEmpty false, the dialog opens in those cases too.
QCoro::Task<> HomeScreenState::showLogs(bool ifNotEmpty) {
    const QPointer<HomeScreenState> self(this);
    QString path;
    QString text;
    std::optional<LogPosition> followFrom;
    try {
        path = co_await WindowsServiceManager::getInstallPathApi() +
               WindowsServiceManager::errorLogSuffix;
        if (ifNotEmpty && !co_await WindowsServiceManager::hasErrorLog()) {
            co_return;
        }
        if (!host_files::isFile(path)) {
            text = QStringLiteral("Fichier de logs introuvable :\n") + path;
        } else {
            LogRead read = co_await readLogFile(path);
            if (!self) {
                co_return;
            }
            text = std::move(read.text);
            // The position where this read ended, so that following the file can begin just after
            // the text already shown. It stays empty when no file was read.
            followFrom = read.end;
            hasErrorLog_ = true;
            emit changed();
        }
    } catch (const std::exception& error) {
        // The path may already be set when the read fails; path and position are both dropped so
        // that the dialog gets the error text alone.
        path.clear();
        text = QStringLiteral("Erreur lors de la lecture des logs :\n") + errorText(error);
        followFrom.reset();
    }
    if (self) {
        hooks_.showLogDialog(path, text, followFrom);
    }
}

QCoro::Task<> HomeScreenState::createReport() {
    // A second request during a report is ignored. The flag is cleared after a failure as well, so
    // another report can be asked for.
    if (isCreatingReport_) {
        co_return;
    }
    const QPointer<HomeScreenState> self(this);
    isCreatingReport_ = true;
    emit changed();
    try {
        const QString path = co_await DiagnosticReportService::createReport(dashboardFacts());
        if (self && hooks_.showReportCreated) {
            hooks_.showReportCreated(path);
        }
    } catch (const std::exception& error) {
        if (self) {
            notify(QStringLiteral("Erreur: ") + errorText(error), Tone::Failure, 5s);
        }
    }
    if (self) {
        isCreatingReport_ = false;
        emit changed();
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
    // Holds the QPointer rather than this, since progress may be reported after the state is gone.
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
    // Cleared before the refresh, so the view can leave the update display without waiting for the
    // reads.
    isUpdating_ = false;
    emit changed();
    // Runs after a failed update too, since the service or the installed version may have changed.
    // updateApiAvailable also brings in the release lookup; if that fails, its error replaces the
    // update's message.
    co_await loadStatus(
        {.serviceStatus = true, .installedApiVersion = true, .updateApiAvailable = true});
}

// Success is not announced here; a failure is turned into a notice, provided the state still
// exists.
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
