// Reading the API's key table.
#include "platform/app_error.h"
#include "services/config_service.h"
#include "services/sql_server_service.h"

namespace {

// ApiKeyDto::fromRow receives the columns by position, so their order here and there must change
// together.
const QString keyQuery = QStringLiteral(
    "SELECT [Id], [Value], [Rights], [DateCreated], [UserName], [Email] FROM [dbo].[ApiKeys]");

} // namespace

// No value means that the configuration is unfinished; an empty list means that no keys were read.
QCoro::Task<std::optional<QList<ApiKeyDto>>> SqlServerService::getApiKeys() {
    const AppConfig config = co_await ConfigService::getAppConfigData();
    if (!config.configDone) {
        co_return std::nullopt;
    }
    // The dereferences below rely on this test, which lets empty texts through.
    if (!config.serverName || !config.dbUserId || !config.dbPassword) {
        throw AppError(QStringLiteral(
            "Configuration SQL incomplète: serveur, utilisateur ou mot de passe manquant"));
    }
    const QStringList connection = {QStringLiteral("-S"), *config.serverName,
                                    QStringLiteral("-d"), quorvelDatabase,
                                    QStringLiteral("-U"), *config.dbUserId};
    // parseApiKeys depends on these switches: no header lines, no padding, '|' between columns,
    // messages kept off the standard output, and control characters replaced so that a line break
    // inside a value cannot split a row.
    const QStringList switches = {QStringLiteral("-W"), QStringLiteral("-C"),  QStringLiteral("-h"),
                                  QStringLiteral("-1"), QStringLiteral("-k1"), QStringLiteral("-m"),
                                  QStringLiteral("1"),  QStringLiteral("-s"),  QStringLiteral("|"),
                                  QStringLiteral("-r1")};
    const platform::ProgramResult run =
        co_await runSqlcmd(connection, switches, keyQuery, *config.dbPassword);
    if (run.exitCode != 0) {
        throw AppError(failureText(run));
    }
    co_return parseApiKeys(run.standardOutput);
}

QList<ApiKeyDto> SqlServerService::parseApiKeys(const QString& standardOutput) {
    // Trimming removes the last line end, which would otherwise produce an empty extra row. Of
    // "1|a\r\n2|b\r\n" two rows remain, the first still ending in the \r that is chopped below.
    const QString output = standardOutput.trimmed();
    if (output.isEmpty()) {
        return {};
    }
    // One bad line empties the whole result.
    QList<ApiKeyDto> keys;
    try {
        for (QString line : output.split(QLatin1Char('\n'))) {
            if (line.endsWith(QLatin1Char('\r'))) {
                line.chop(1);
            }
            keys.append(ApiKeyDto::fromRow(line.split(QLatin1Char('|'))));
        }
    } catch (const std::exception&) {
        return {};
    }
    return keys;
}
