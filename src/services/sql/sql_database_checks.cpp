// Database checks: existence, compatibility level, role membership, and the
// creation of the API's database.
#include "platform/app_error.h"
#include "services/sql_server_service.h"
#include "services/util/console.h"
#include "sql_quoting.h"

namespace {

const QString master = QStringLiteral("master");
const QString sageUserRole = QStringLiteral("SAGE_USER");

// No value counts as 0; a text from the tool (a server error) is no number.
std::optional<double> numberOf(const std::optional<SqlValue>& value) {
    if (!value) {
        return 0;
    }
    if (const auto* whole = std::get_if<qint64>(&*value)) {
        return double(*whole);
    }
    if (const auto* real = std::get_if<double>(&*value)) {
        return *real;
    }
    return std::nullopt;
}

// Relies on a value that is neither a whole number nor a real one being a QString, whose text then
// goes into the error.
double requireNumber(const std::optional<SqlValue>& value) {
    const std::optional<double> number = numberOf(value);
    if (!number) {
        throw AppError(QStringLiteral("Réponse inattendue de SQL Server: ") +
                       std::get<QString>(*value));
    }
    return *number;
}

// A count answers with a row even when the database does not exist, so absence reads as 0 and not
// as an empty result.
QString countOfDatabasesNamed(const QString& database) {
    return QStringLiteral("SELECT COUNT(*) FROM sys.databases WHERE name = ") +
           sqlStringLiteral(database);
}

} // namespace

// The query runs in master, so the database itself need not be opened. success is false when the
// query fails, finds no such database or gives no whole number above or below 0; isCompatible
// means something only when success is true.
QCoro::Task<CompatibilityResult> SqlServerService::checkCompatibilityLevel(QString database,
                                                                           QString password,
                                                                           QString server,
                                                                           QString user) {
    const QString query =
        QStringLiteral("SELECT compatibility_level FROM sys.databases WHERE name = ") +
        sqlStringLiteral(database);
    const ScalarResult result = co_await executeScalarQuery(master, password, query, server, user);
    // The pointer looks into result, which must therefore outlive it.
    const qint64* level = result.value ? std::get_if<qint64>(&*result.value) : nullptr;
    if (!result.success || !level || *level == 0) {
        co_return CompatibilityResult{};
    }
    // A level equal to the minimum is compatible.
    co_return CompatibilityResult{true, *level, *level >= minimumCompatibilityLevel};
}

// Existence is settled first, because the role queries connect to the database itself and could
// not run without it. Exceptions do not leave this method: they come back as a result with the
// error text in which every required role counts as missing.
QCoro::Task<SqlPermissionsResult> SqlServerService::checkDatabasePermissions(
    QString database, QString password, QStringList requiredRoles, QString server, QString user) {
    try {
        const ScalarResult count = co_await executeScalarQuery(
            master, password, countOfDatabasesNamed(database), server, user);
        const bool isZero = !count.value || count.value == SqlValue(qint64(0));
        if (!count.success || isZero) {
            co_return SqlPermissionsResult{false, false,
                                           QStringLiteral("La base de données \"") + database +
                                               QStringLiteral("\" n'existe pas"),
                                           requiredRoles};
        }
        QStringList missing;
        // Asked once before the loop; for an owner the test below stops at isOwner and no role
        // query is sent.
        const bool isOwner = co_await entersAsDatabaseOwner(database, password, server, user);
        for (const QString& role : requiredRoles) {
            if (!isOwner &&
                !co_await checkSinglePermission(database, password, role, server, user)) {
                missing.append(role);
            }
        }
        if (!missing.isEmpty()) {
            co_return SqlPermissionsResult{false, true,
                                           QStringLiteral("Permissions manquantes: ") +
                                               missing.join(QStringLiteral(", ")),
                                           missing};
        }
        co_return SqlPermissionsResult{
            true, true, QStringLiteral("Toutes les permissions sont correctes"), {}};
    } catch (const std::exception& error) {
        co_return SqlPermissionsResult{false, false, QStringLiteral("Erreur: ") + errorText(error),
                                       requiredRoles};
    }
}

// The database's owner and the members of sysadmin enter it as dbo, who may do
// everything there but belongs to no role except db_owner: IS_MEMBER answers
// 0 for them, so they count as holding every role.
QCoro::Task<bool> SqlServerService::entersAsDatabaseOwner(QString database, QString password,
                                                          QString server, QString user) {
    // Connects to the database under test and not to master, since USER_NAME() answers for the
    // current database.
    const ScalarResult result = co_await executeScalarQuery(
        database, password, QStringLiteral("SELECT USER_NAME()"), server, user);
    co_return result.success&& result.value == SqlValue(QStringLiteral("dbo"));
}

// Two ways of asking: SAGE_USER is looked up in the catalogue views, the other roles through
// IS_MEMBER. Both must run inside the database concerned, as roles belong to one database.
QCoro::Task<bool> SqlServerService::checkSinglePermission(QString database, QString password,
                                                          QString role, QString server,
                                                          QString user) {
    try {
        if (role == sageUserRole) {
            // Counts direct memberships only, of a database user whose name equals the login name
            // given; a role reached through another role is not found.
            const QString query =
                QStringLiteral("SELECT COUNT(*) FROM sys.database_role_members AS members"
                               " JOIN sys.database_principals AS role ON members.role_principal_id "
                               "= role.principal_id"
                               " JOIN sys.database_principals AS member"
                               " ON members.member_principal_id = member.principal_id"
                               " WHERE role.name = ") +
                sqlStringLiteral(role) + QStringLiteral(" AND member.name = ") +
                sqlStringLiteral(user);
            const ScalarResult result =
                co_await executeScalarQuery(database, password, query, server, user);
            // A text in place of the count makes requireNumber raise, which the handler below
            // turns into a role not held.
            co_return result.success&& requireNumber(result.value) > 0;
        }
        const QString query =
            QStringLiteral("SELECT IS_MEMBER(") + sqlStringLiteral(role) + QLatin1Char(')');
        const ScalarResult result =
            co_await executeScalarQuery(database, password, query, server, user);
        // Only 1 means membership. IS_MEMBER gives 0 for a non-member and NULL for an unknown
        // role, and both count as not held.
        co_return result.success&& result.value == SqlValue(qint64(1));
    } catch (const std::exception& error) {
        // Handled for each role, so that one failing query costs only that role; raised further,
        // it would end checkDatabasePermissions before the remaining roles were checked.
        printLine(QStringLiteral("Erreur lors de la vérification de la permission ") + role +
                  QStringLiteral(": ") + errorText(error));
        co_return false;
    }
}

QCoro::Task<SqlPermissionsResult> SqlServerService::checkSageDatabasePermissions(QString database,
                                                                                 QString password,
                                                                                 QString server,
                                                                                 QString user) {
    co_return co_await checkDatabasePermissions(database, password, sageRoles, server, user);
}

QCoro::Task<SqlPermissionsResult>
SqlServerService::checkQuorvelPermissions(QString password, QString server, QString user) {
    co_return co_await checkDatabasePermissions(quorvelDatabase, password, quorvelRoles, server,
                                                user);
}

// The answer tells whether the database exists at the end, not whether this call made it: true
// also when it was there before.
QCoro::Task<bool> SqlServerService::createQuorvelDatabase(QString password, QString server,
                                                          QString user) {
    // The name is written out here while the creation uses quorvelDatabase. The two must stay
    // equal, or the counts would look for another database than the one created.
    const QString existence =
        QStringLiteral("SELECT COUNT(*) FROM sys.databases WHERE name = 'talvora_solutions'");
    const ScalarResult before =
        co_await executeScalarQuery(master, password, existence, server, user);
    // A failed count does not stop the creation, but a text instead of a number raises AppError,
    // which validateSqlConfiguration reports.
    if (before.success && requireNumber(before.value) > 0) {
        printLine(QStringLiteral("La base de données talvora_solutions existe déjà"));
        co_return true;
    }
    const QString creation = QStringLiteral("CREATE DATABASE ") + sqlBracketedName(quorvelDatabase);
    if (!co_await executeNonQuery(password, creation, server, user)) {
        co_return false;
    }
    // sqlcmd exits with 0 even when the server refuses the creation: only the
    // database itself tells whether it now exists.
    const ScalarResult after =
        co_await executeScalarQuery(master, password, existence, server, user);
    // Here numberOf is used and not requireNumber: an unreadable answer counts as 0 and gives
    // false without raising.
    co_return after.success&& numberOf(after.value).value_or(0) > 0;
}
