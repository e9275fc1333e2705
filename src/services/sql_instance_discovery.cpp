// Discovery of the machine's SQL Server instances from the registry, the
// network listing of sqlcmd and, when those find nothing, the services. The
// tools run directly with fixed arguments: no command interpreter is needed.
#include <QRegularExpression>
#include <set>

#include "config_service.h"
#include "platform/platform.h"
#include "platform/programs.h"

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
        names.insert(pieces[0] == QStringLiteral("MSSQLSERVER") ? host : instanceServerName(host, pieces[0]));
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

void addFromServices(const QString& output, const QString& host, Names& names) {
    static const QRegularExpression namedInstance(QStringLiteral("SERVICE_NAME:\\s+MSSQL\\$([A-Za-z0-9_]+)"),
                                                  QRegularExpression::CaseInsensitiveOption);
    for (const QRegularExpressionMatch& match : namedInstance.globalMatch(output)) {
        names.insert(instanceServerName(host, match.captured(1)));
    }
    if (output.contains(QStringLiteral("SERVICE_NAME: MSSQLSERVER"))) {
        names.insert(host);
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
            QStringLiteral("query"), QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Microsoft SQL Server\\Instance Names\\SQL")};
        const platform::ProgramResult registry =
            co_await platform::programs().run(QStringLiteral("reg"), registryArguments);
        if (registry.exitCode == 0) {
            addFromRegistry(registry.standardOutput, host, names);
        }
        const QStringList listingArguments = {QStringLiteral("-L")};
        const platform::ProgramResult listing =
            co_await platform::programs().run(QStringLiteral("sqlcmd"), listingArguments);
        if (listing.exitCode == 0) {
            addFromListing(listing.standardOutput, host, names);
        }
        if (names.empty()) {
            const QStringList servicesArguments = {QStringLiteral("query"), QStringLiteral("type="),
                                                   QStringLiteral("service"), QStringLiteral("state="),
                                                   QStringLiteral("all")};
            const platform::ProgramResult services =
                co_await platform::programs().run(QStringLiteral("sc"), servicesArguments);
            if (services.exitCode == 0) {
                addFromServices(services.standardOutput, host, names);
            }
        }
    } catch (const std::exception&) {
        // A tool that cannot run ends the search; what was found so far stands.
    }
    co_return QStringList(names.begin(), names.end());
}
