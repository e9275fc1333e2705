// Discovery of the machine's SQL Server instances from the registry, the
// network listing of sqlcmd and, when those find nothing, the services. The
// tools run directly with fixed arguments: no command interpreter is needed.
// Only what Windows prints the same in every language is read: key paths,
// value names and service names, never labels or messages.
#include "config_service.h"
#include "platform/platform.h"
#include "platform/programs.h"

#include <QRegularExpression>
#include <set>

namespace {

using Names = std::set<QString>;

QString hostName() {
    for (const char* variable : {"COMPUTERNAME", "HOSTNAME"}) {
        const std::optional<std::string> value = platform::machine().environmentVariable(variable);
        if (value && !value->empty()) {
            return QString::fromStdString(*value);
        }
    }
    return {};
}

QString instanceServerName(const QString& host, const QString& instance) {
    return host + QLatin1Char('\\') + instance;
}

// Lines "    NAME    REG_SZ    MSSQL16.NAME" under the key's own line.
void addFromRegistry(const QString& output, const QString& host, Names& names) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QString& rawLine : output.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QStringLiteral("HKEY"))) {
            continue;
        }
        const QStringList pieces = line.split(blanks);
        if (pieces.size() < 2) {
            continue;
        }
        names.insert(pieces[0] == QStringLiteral("MSSQLSERVER")
                         ? host
                         : instanceServerName(host, pieces[0]));
    }
}

// Servers of this machine among those that answered on the network.
void addFromListing(const QString& output, const QString& host, Names& names) {
    for (const QString& rawLine : output.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.toLower() == QStringLiteral("servers:")) {
            continue;
        }
        if (line.toUpper().startsWith(host.toUpper())) {
            names.insert(line);
        }
    }
}

// "SERVICE_NAME: MSSQL$NAME" on an English Windows, "NOM_SERVICE: MSSQL$NAME"
// on a French one: the service name after any label. Display names ("SQL
// Server (NAME)") never look like a service name of SQL Server.
void addFromServices(const QString& output, const QString& host, Names& names) {
    static const QRegularExpression namedInstance(
        QStringLiteral("^\\S+[ \\t]*:[ \\t]+MSSQL\\$([A-Za-z0-9_]+)\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    static const QRegularExpression defaultInstance(
        QStringLiteral("^\\S+[ \\t]*:[ \\t]+MSSQLSERVER\\s*$"),
        QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch& match : namedInstance.globalMatch(output)) {
        names.insert(instanceServerName(host, match.captured(1)));
    }
    if (defaultInstance.match(output).hasMatch()) {
        names.insert(host);
    }
}

// A source whose tool is missing from this machine (sqlcmd is not always
// installed) or does not answer in time contributes nothing; its exit code
// decides the rest.
QCoro::Task<std::optional<QString>> outputOf(QString program, QStringList arguments,
                                             std::optional<std::chrono::milliseconds> timeLimit) {
    try {
        const platform::ProgramResult result =
            co_await platform::programs().run(program, arguments, std::nullopt, timeLimit);
        co_return result.exitCode == 0 ? std::optional<QString>(result.standardOutput)
                                       : std::nullopt;
    } catch (const platform::ProgramError&) {
        co_return std::nullopt;
    }
}

} // namespace

QCoro::Task<QStringList> ConfigService::getLocalSqlServerInstances() {
    const QString host = hostName();
    Names names;
    if (host.isEmpty()) {
        co_return QStringList();
    }
    try {
        const QStringList registryArguments = {
            QStringLiteral("query"),
            QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Microsoft SQL Server\\Instance Names\\SQL")};
        const std::optional<QString> registry =
            co_await outputOf(QStringLiteral("reg"), registryArguments, std::nullopt);
        if (registry) {
            addFromRegistry(*registry, host, names);
        }
        // The listing waits for the network's answers; a stuck one must not hold the form's
        // suggestions.
        const QStringList listingArguments = {QStringLiteral("-L")};
        const std::chrono::milliseconds listingTimeLimit = std::chrono::seconds(30);
        const std::optional<QString> listing =
            co_await outputOf(QStringLiteral("sqlcmd"), listingArguments, listingTimeLimit);
        if (listing) {
            addFromListing(*listing, host, names);
        }
        if (names.empty()) {
            const QStringList servicesArguments = {QStringLiteral("query"), QStringLiteral("type="),
                                                   QStringLiteral("service"),
                                                   QStringLiteral("state="), QStringLiteral("all")};
            const std::optional<QString> services =
                co_await outputOf(QStringLiteral("sc"), servicesArguments, std::nullopt);
            if (services) {
                addFromServices(*services, host, names);
            }
        }
    } catch (const std::exception&) {
        // Output that cannot be read ends the search; what was found so far stands.
    }
    co_return QStringList(names.begin(), names.end());
}
