#pragma once

#include "class/dto/api_key_dto.h"
#include "models/app_config.h"
#include "models/release_info.h"
#include "screens/log_file.h"
#include "screens/refresh_timer.h"
#include "screens/self_update_controller.h"
#include "screens/service_supervision.h"
#include "services/report/diagnostic_report_service.h"
#include "services/windows_service.h"
#include "widgets/service_health.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class AuthProvider;

// Which steps one refresh runs. A step runs when its flag is true, or when
// `all` is true and its flag is not false.
struct RefreshFlags {
    std::optional<bool> all = std::nullopt;
    std::optional<bool> serviceStatus = std::nullopt;
    std::optional<bool> apiKeys = std::nullopt;
    std::optional<bool> installedApiVersion = std::nullopt;
    std::optional<bool> updateApiAvailable = std::nullopt;
    std::optional<bool> sageInstalledVersions = std::nullopt;
    std::optional<bool> objetsMetiersVersion = std::nullopt;
    std::optional<bool> checkLogFile = std::nullopt;
};

// What the dashboard's state asks of the screen that shows it. Each is given
// by the view; the state never paints.
struct HomeScreenHooks {
    enum class Tone { Success, Failure, Warning };

    // Resumes once the screen has drawn its next frame.
    std::function<QCoro::Task<>()> waitForFrame;
    std::function<void(const QString& text, Tone tone, std::chrono::milliseconds duration)> notify;
    // The "Configuration requise" question; true only for "Configurer".
    std::function<QCoro::Task<bool>()> askToConfigure;
    // Opens the configuration page and resumes when it has closed.
    std::function<QCoro::Task<>()> showConfigScreen;
    // Opens the log dialog without waiting for it to close; given where the
    // text read ended, the dialog follows the file from there.
    std::function<void(const QString& path, const QString& text,
                       const std::optional<LogPosition>& followFrom)>
        showLogDialog;
    // Tells where the diagnostic report was written.
    std::function<void(const QString& reportPath)> showReportCreated;
    // Ends the process once the self-update component has started another
    // version of the manager; nothing when not given.
    std::function<void()> endProcess;
};

// Everything the dashboard shows, its refreshes and its actions. Signals
// `changed` whenever the screen must be redrawn. Every resumption after a wait
// checks that the state still exists: a refresh that outlives its screen
// stores nothing.
class HomeScreenState : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds refreshPeriod{2000};
    // How long the API has to answer a probe; shorter than the period, so
    // that each tick's probe has ended before the next.
    static constexpr std::chrono::milliseconds probeTimeLimit{1500};

    HomeScreenState(AuthProvider& auth, HomeScreenHooks hooks, QObject* parent = nullptr);
    ~HomeScreenState() override;

    const std::optional<AppConfig>& appConfig() const { return appConfig_; }
    const std::optional<ServiceStatus>& serviceStatus() const { return serviceStatus_; }
    const std::optional<QList<ApiKeyDto>>& apiKeys() const { return apiKeys_; }
    const std::optional<QString>& installedApiVersion() const { return installedApiVersion_; }
    const std::optional<ReleaseInfo>& latestRelease() const { return latestRelease_; }
    bool updateApiAvailable() const { return updateApiAvailable_; }
    const std::optional<QList<int>>& sageInstalledVersions() const {
        return sageInstalledVersions_;
    }
    std::optional<int> objetsMetiersVersion() const { return objetsMetiersVersion_; }
    bool hasErrorLog() const { return hasErrorLog_; }
    bool isLoading() const { return isLoading_; }
    bool isFullRefresh() const { return isFullRefresh_; }
    bool isUpdating() const { return isUpdating_; }
    const QString& statusMessage() const { return statusMessage_; }
    const RefreshTimer* refreshTimer() const { return refreshTimer_; }
    // Created at screen start.
    SelfUpdateController* selfUpdateController() const { return selfUpdateController_; }
    bool isConfigIncomplete() const { return appConfig_ && !appConfig_->configDone; }
    // Administrator rights, exactly one Sage version with its own Objets
    // Métiers, and a complete configuration.
    bool canStartService() const;

    // Whether the API answers, the restarts and a crash loop, as of the last
    // supervision round: one after each status read, so at every tick.
    const ServiceHealth& serviceHealth() const { return serviceHealth_; }
    bool isSupervising() const { return isSupervising_; }
    bool isCreatingReport() const { return isCreatingReport_; }
    // What the diagnostic report takes from the dashboard.
    DashboardFacts dashboardFacts() const;

    // Screen start: loads the record, then runs a full refresh, without waiting.
    void start();

signals:
    void changed();

private:
    // The screen binds its buttons and cards to these actions.
    friend class HomeScreen;
    friend class HomeScreenStateTest;
    friend class SupervisionStateTest;
    friend class DiagnosticReportTest;

    QCoro::Task<> updateAppConfig();
    // A full refresh starts by clearing the status message, unless it must stay
    // (the screen's start keeps the report of a record that could not be read).
    QCoro::Task<> loadStatus(RefreshFlags flags, bool keepsStatusMessage = false);
    QCoro::Task<> toggleService();
    QCoro::Task<> performUpdate();
    QCoro::Task<> showLogs(bool ifNotEmpty = false);
    QCoro::Task<> showConfigScreen();
    QCoro::Task<> handleLogout();
    QCoro::Task<> createReport();

    QCoro::Task<> loadInitialData();
    QCoro::Task<> loadSelfUpdateTexts();
    QCoro::Task<> runRefreshSteps(RefreshFlags flags);
    QCoro::Task<> superviseService();
    void keepRefreshRecord(const RefreshRecord& record);
    QCoro::Task<bool> waitForFrame();
    void updateTimer();
    void startTimer();
    void stopTimer();
    void onTick();
    void notify(const QString& text, HomeScreenHooks::Tone tone,
                std::chrono::milliseconds duration);

    AuthProvider& auth_;
    HomeScreenHooks hooks_;

    std::optional<AppConfig> appConfig_;
    std::optional<ServiceStatus> serviceStatus_;
    std::optional<QList<ApiKeyDto>> apiKeys_;
    std::optional<QString> installedApiVersion_;
    std::optional<ReleaseInfo> latestRelease_;
    bool updateApiAvailable_ = false;
    std::optional<QList<int>> sageInstalledVersions_;
    std::optional<int> objetsMetiersVersion_;
    bool hasErrorLog_ = false;
    bool isLoading_ = true;
    bool isFullRefresh_ = true;
    bool isUpdating_ = false;
    QString statusMessage_;
    QPointer<RefreshTimer> refreshTimer_;
    ServiceSupervision supervision_;
    ServiceHealth serviceHealth_;
    bool isSupervising_ = false;
    bool isCreatingReport_ = false;
    std::optional<RefreshRecord> lastRefresh_;
    std::optional<RefreshRecord> lastFullRefresh_;
    QPointer<SelfUpdateController> selfUpdateController_;
};
