#pragma once

#include "class/dto/service_config_dto.h"
#include "platform/scm.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>

// The outcome of an operation that changes the service, with a French message
// shown to the user unchanged.
class ServiceResult {
public:
    bool succeeded;
    QString message;

    static ServiceResult success(QString message) {
        return ServiceResult(true, std::move(message));
    }
    static ServiceResult error(QString message) { return ServiceResult(false, std::move(message)); }

private:
    ServiceResult(bool succeeded, QString message)
        : succeeded(succeeded), message(std::move(message)) {}
};

// The observed state of the service. A stopping service still counts as
// running; a starting one does not.
class ServiceStatus {
public:
    bool isRunning = false;
    QString statusText;
};

// The manager's only door to the Windows service of the Quorvel API. Holds no
// state: every operation opens and closes its own handles.
class WindowsServiceManager {
public:
    static inline const QString serviceName = QStringLiteral("TalvoraQuorvel");
    static inline const QString defaultInstallPath =
        QStringLiteral("C:\\Program Files (x86)\\talvora\\talvora-api");
    static inline const QString versionFileSuffix = QStringLiteral("\\version.txt");
    static inline const QString errorLogSuffix = QStringLiteral("\\logs\\errors_and_above.log");

    static QCoro::Task<bool> serviceExists();
    static QCoro::Task<ServiceConfigDto> getServiceConfig();
    static QCoro::Task<QString> getInstallPathApi();
    static QCoro::Task<std::optional<QString>> getInstalledApiVersion();
    static QCoro::Task<> saveInstalledVersion(QString version);
    static QCoro::Task<bool> hasErrorLog();

    static inline const QString displayName = QStringLiteral("Talvora Quorvel Service");
    static inline const QString description = QStringLiteral(
        "Talvora Quorvel Service for managing e-commerce integrations and database operations");
    static inline const QString firewallRuleName = QStringLiteral("Talvora - inbound HTTP HTTPS");

    // Status (every failure reads as not running).
    static QCoro::Task<ServiceStatus> getServiceStatus();
    static QCoro::Task<bool> isServiceRunning();

    // Control: never raise, every failure becomes an error result.
    static QCoro::Task<ServiceResult> startService();
    static QCoro::Task<ServiceResult> stopService();
    static QCoro::Task<ServiceResult> installService();

    // Firewall rule for the configured ports.
    static QCoro::Task<bool> ensureFirewallRule();
    static QCoro::Task<bool> firewallRuleExists();

    // Supervision, beside the status: the service's process, its crashes as
    // the System log tells them, its recovery actions, and whether the API
    // answers. None of them raises.
    struct ServiceProcess {
        std::uint32_t state = 0;
        std::uint32_t processId = 0; // 0 while it has no process
        std::uint32_t win32ExitCode = 0;
    };
    // Absent when the SCM or the service cannot be opened.
    static QCoro::Task<std::optional<ServiceProcess>> getServiceProcess();
    // When the service's process ended unexpectedly since `since`, newest
    // first: the Service Control Manager's events 7031 and 7034 of the System
    // log. Absent when the log cannot be read. Reads on the worker thread.
    static QCoro::Task<std::optional<QList<QDateTime>>> getServiceCrashTimes(QDateTime since);
    struct RecoveryAction {
        std::uint32_t type = 0;
        std::uint32_t delayMilliseconds = 0;
    };
    struct ServiceRecovery {
        std::uint32_t resetPeriodSeconds = 0;
        QList<RecoveryAction> actions;
    };
    // The registered recovery actions; absent when they cannot be read.
    static QCoro::Task<std::optional<ServiceRecovery>> getServiceRecovery();
    // Whether the API gives an HTTP answer, of any status, on its HTTPS port
    // within the time limit. Sends no key; its own certificate is not checked.
    static QCoro::Task<bool> isApiAnswering(quint16 httpsPort, std::chrono::milliseconds timeLimit);

private:
    static platform::ScHandle openScm(std::uint32_t access);
    static platform::ScHandle openService(platform::ScHandle scm, std::uint32_t access);

    static ServiceStatus statusFromState(std::uint32_t state);
    static QCoro::Task<> waitForPendingState(platform::ScHandle service,
                                             std::uint32_t pendingState);

    static QCoro::Task<ServiceResult> startRegisteredService();
    static QCoro::Task<std::optional<ServiceResult>> registerService(QString executable);
    static bool deleteLeftoverRegistration(platform::ScHandle manager);
    static void setServiceDescription(platform::ScHandle service);
    static void setDelayedAutoStart(platform::ScHandle service);
    static void configureFailureActions(platform::ScHandle service);
    static QCoro::Task<> setDirectoryPermissions();

    static QCoro::Task<QList<int>> getFirewallRulePorts();
};
