#include "sql_server_service.h"

#include "platform/app_error.h"
#include "services/sql/temp_sql_file.h"
#include "services/util/console.h"

#include <QRegularExpression>

namespace {

// -k1 in its documented form (the older sqlcmd has no "-k 1"); -r1 sends the
// server's messages to standard error, where the failure text is read.
const QStringList scalarSwitches = {
    QStringLiteral("-W"),  QStringLiteral("-C"), QStringLiteral("-h"), QStringLiteral("-1"),
    QStringLiteral("-k1"), QStringLiteral("-m"), QStringLiteral("1"),  QStringLiteral("-r1")};
// The switches that shape the output are left out, because executeNonQuery looks only at the exit
// code and the failure text.
const QStringList nonQuerySwitches = {QStringLiteral("-C"), QStringLiteral("-m"),
                                      QStringLiteral("1"), QStringLiteral("-r1")};
// Long enough for a CREATE DATABASE on a slow disk; a tool stuck on a prompt
// or an unanswered connection is ended.
constexpr std::chrono::minutes sqlcmdTimeLimit{2};

// The password is not part of these arguments; it goes to runSqlcmd separately.
QStringList connectionArguments(const QString& server, const QString& database,
                                const QString& user) {
    return {QStringLiteral("-S"), server, QStringLiteral("-d"), database,
            QStringLiteral("-U"), user};
}

} // namespace

QCoro::Task<platform::ProgramResult> SqlServerService::runSqlcmd(QStringList connection,
                                                                 QStringList switches,
                                                                 QString statements,
                                                                 QString password) {
    // go-sqlcmd takes an empty SQLCMDPASSWORD for a missing one and asks for
    // the password on its input: never start it that way.
    if (password.isEmpty()) {
        throw AppError(QStringLiteral(
            "Le mot de passe SQL est vide: la connexion à SQL Server en demande un"));
    }
    // The file must exist until sqlcmd has ended. As a local of the coroutine it lives through the
    // co_await below and is destroyed afterwards.
    const TempSqlFile file(statements);
    QStringList arguments = connection;
    arguments << QStringLiteral("-i") << file.windowsPath() << switches;
    const platform::ExtraVariable secret{QStringLiteral("SQLCMDPASSWORD"), password};
    co_return co_await platform::programs().run(QStringLiteral("sqlcmd"), arguments, secret,
                                                sqlcmdTimeLimit);
}

QString SqlServerService::failureText(const platform::ProgramResult& run) {
    const QString errors = run.standardError.trimmed();
    return errors.isEmpty() ? run.standardOutput.trimmed() : errors;
}

QCoro::Task<ScalarResult> SqlServerService::executeScalarQuery(QString database, QString password,
                                                               QString query, QString server,
                                                               QString user) {
    ScalarResult result;
    try {
        const QStringList connection = connectionArguments(server, database, user);
        const platform::ProgramResult run =
            co_await runSqlcmd(connection, scalarSwitches, query, password);
        if (run.exitCode != 0) {
            result.error = failureText(run);
            co_return result;
        }
        // Success means only that the tool exited with 0. The value may still be empty or an
        // unexpected text, so callers check it as well.
        result.success = true;
        result.value = parseScalarOutput(run.standardOutput);
    } catch (const std::exception& error) {
        // The whole result is replaced, because success is already true if the parsing raises.
        result = ScalarResult{false, std::nullopt, errorText(error)};
    }
    co_return result;
}

std::optional<SqlValue> SqlServerService::parseScalarOutput(const QString& standardOutput) {
    const QString line = cleanSqlOutput(standardOutput.trimmed());
    if (line.isEmpty()) {
        return std::nullopt;
    }
    return parseSqlValue(line);
}

// Keeps the last line that is not noise. From "Changed database context to 'master'.", "130" and
// "(1 rows affected)", the first and third are skipped and "130" is returned; with nothing but
// noise the result is empty.
QString SqlServerService::cleanSqlOutput(const QString& output) {
    QString last;
    for (const QString& rawLine : output.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        // These tests apply to values too: a query's answer must not start with "(", "Msg" or
        // "Changed", nor contain "---", or it is lost.
        const bool isNoise =
            line.isEmpty() || line.contains(QStringLiteral("rows affected")) ||
            line.contains(QStringLiteral("---")) || line.startsWith(QStringLiteral("Msg")) ||
            line.startsWith(QLatin1Char('(')) || line.startsWith(QStringLiteral("Changed"));
        if (!isNoise) {
            last = line;
        }
    }
    return last;
}

// Tries a whole number, then a real one, then keeps the text: "130" becomes a qint64, "1.5" a
// double and "dbo" a QString. Callers compare with these exact types.
SqlValue SqlServerService::parseSqlValue(const QString& line) {
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?\\d+$"));
    static const QRegularExpression realNumber(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    bool converted = false;
    if (wholeNumber.match(line).hasMatch()) {
        // A number too large for qint64, such as 9223372036854775808, fails here and becomes a
        // double below, since the second pattern also matches plain digits.
        const qint64 number = line.toLongLong(&converted);
        if (converted) {
            return number;
        }
    }
    if (realNumber.match(line).hasMatch()) {
        const double number = line.toDouble(&converted);
        if (converted) {
            return number;
        }
    }
    return line;
}

// Connects to master, so the statements must name any other database they work on. True means that
// sqlcmd exited with 0; false comes after the reason has been printed.
QCoro::Task<bool> SqlServerService::executeNonQuery(QString password, QString statements,
                                                    QString server, QString user) {
    try {
        const QStringList connection = connectionArguments(server, QStringLiteral("master"), user);
        const platform::ProgramResult run =
            co_await runSqlcmd(connection, nonQuerySwitches, statements, password);
        if (run.exitCode == 0) {
            co_return true;
        }
        printLine(QStringLiteral("Erreur SQL: ") + failureText(run));
    } catch (const std::exception& error) {
        printLine(QStringLiteral("Erreur lors de l'exécution: ") + errorText(error));
    }
    co_return false;
}

QCoro::Task<SqlConnectionResult>
SqlServerService::testConnection(QString database, QString password, QString server, QString user) {
    // Only the run's success counts, not the value: being able to run the query in that database
    // is the whole test.
    const ScalarResult result =
        co_await executeScalarQuery(database, password, QStringLiteral("SELECT 1"), server, user);
    if (result.success) {
        co_return SqlConnectionResult{true, QStringLiteral("Connexion réussie")};
    }
    co_return SqlConnectionResult{false,
                                  result.error.value_or(QStringLiteral("Erreur de connexion"))};
}
