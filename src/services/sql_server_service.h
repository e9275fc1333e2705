#pragma once

#include "class/dto/api_key_dto.h"
#include "platform/programs.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

// A value read from sqlcmd's output: a whole number, a real number or text.
using SqlValue = std::variant<qint64, double, QString>;

struct ScalarResult {
    bool success = false;
    std::optional<SqlValue> value;
    std::optional<QString> error;
};

struct SqlConnectionResult {
    bool success = false;
    QString message;
};

struct CompatibilityResult {
    bool success = false;
    qint64 level = 0;
    bool isCompatible = false;
};

struct SqlPermissionsResult {
    bool hasAllPermissions = false;
    bool databaseExists = false;
    QString message;
    QStringList missingPermissions;
};

// The manager's only way to SQL Server: every batch goes to a temporary .sql
// file run by the sqlcmd tool, either of its two variants (SQL Server's own
// and go-sqlcmd). The password travels in the child's SQLCMDPASSWORD
// variable, never among the arguments. Holds no state.
class SqlServerService {
public:
    static inline const QString quorvelDatabase = QStringLiteral("talvora_solutions");
    static constexpr qint64 minimumCompatibilityLevel = 130;
    static inline const QStringList sageRoles = {
        QStringLiteral("db_datareader"), QStringLiteral("db_datawriter"), QStringLiteral("public"),
        QStringLiteral("SAGE_USER")};
    static inline const QStringList quorvelRoles = {
        QStringLiteral("db_datareader"), QStringLiteral("db_datawriter"),
        QStringLiteral("db_owner"), QStringLiteral("public")};

    static QCoro::Task<bool> executeNonQuery(QString password, QString statements, QString server,
                                             QString user);
    static QCoro::Task<SqlConnectionResult> testConnection(QString database, QString password,
                                                           QString server, QString user);

    static QCoro::Task<CompatibilityResult>
    checkCompatibilityLevel(QString database, QString password, QString server, QString user);
    static QCoro::Task<SqlPermissionsResult> checkDatabasePermissions(QString database,
                                                                      QString password,
                                                                      QStringList requiredRoles,
                                                                      QString server, QString user);
    static QCoro::Task<SqlPermissionsResult>
    checkSageDatabasePermissions(QString database, QString password, QString server, QString user);
    static QCoro::Task<SqlPermissionsResult> checkQuorvelPermissions(QString password,
                                                                     QString server, QString user);
    static QCoro::Task<bool> createQuorvelDatabase(QString password, QString server, QString user);

    // No list while the configuration is not complete; raises AppError when
    // the tool fails or the SQL login is missing from a complete configuration.
    static QCoro::Task<std::optional<QList<ApiKeyDto>>> getApiKeys();

    // The value of a one-value query's output (-h -1 -W): the last line that is
    // not a message, a count or a rule; nothing when there is none.
    static std::optional<SqlValue> parseScalarOutput(const QString& standardOutput);
    // The key table's rows, one per line with "|" between the columns; an
    // empty list when any line is not a valid row.
    static QList<ApiKeyDto> parseApiKeys(const QString& standardOutput);

private:
    friend class TestSqlOutput;

    // Runs sqlcmd on the statements with the connection arguments, "-i" and the
    // file, then the output switches; the file is gone when this returns.
    // Raises AppError for an empty password, which would leave the tool at a prompt.
    static QCoro::Task<platform::ProgramResult>
    runSqlcmd(QStringList connection, QStringList switches, QString statements, QString password);
    // The reason of a failed run: standard error, or standard output where the
    // tool printed it there (go-sqlcmd's connection failures).
    static QString failureText(const platform::ProgramResult& run);
    static QCoro::Task<ScalarResult> executeScalarQuery(QString database, QString password,
                                                        QString query, QString server,
                                                        QString user);
    static QString cleanSqlOutput(const QString& output);
    static SqlValue parseSqlValue(const QString& line);
    static QCoro::Task<bool> entersAsDatabaseOwner(QString database, QString password,
                                                   QString server, QString user);
    static QCoro::Task<bool> checkSinglePermission(QString database, QString password, QString role,
                                                   QString server, QString user);
};
