#pragma once

#include "class/dto/api_key_dto.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// One step of a dashboard refresh as it went: "réussi", a short finding, or
// the failure's text; and how long it took.
struct RefreshStepRecord {
    QString name;
    QString result;
    qint64 milliseconds = 0;
};

struct RefreshRecord {
    QDateTime startedAt;
    bool full = false;
    QList<RefreshStepRecord> steps;
};

// What only the dashboard knows, for the report.
struct DashboardFacts {
    std::optional<RefreshRecord> lastRefresh;
    std::optional<RefreshRecord> lastFullRefresh;
    // The restarts of the last 24 hours, newest first.
    std::optional<QList<QDateTime>> restarts;
    bool restartsSeenByTheDashboard = false;
    // Only so that their values are kept out of the report.
    std::optional<QList<ApiKeyDto>> apiKeys;
};

// The diagnostic report for the maker's support: one ZIP archive on the
// user's Desktop with the versions, the service's configuration, state,
// recovery actions and restarts, appsettings.json with its secrets masked,
// the end of the error log, the SQL Server side and the dashboard's last
// refresh. No password, token or key reaches it. Holds no state.
class DiagnosticReportService {
public:
    // Writes the archive and returns its Windows path. Raises AppError with a
    // French message when it cannot be written.
    static QCoro::Task<QString> createReport(DashboardFacts facts);
    // Opens the file manager on the report's folder, the report selected.
    // Raises AppError with a French message.
    static void showInFolder(const QString& reportPath);

    // "Diagnostic Talvora BOUTIQUE-LYON 2026-12-15.zip", then " (2)" and on
    // for the later reports of the same day.
    static QString reportFileName(const QString& computerName, const QDate& day, int attempt);
};
