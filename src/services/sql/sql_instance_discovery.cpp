// Discovery of the machine's SQL Server instances from the registry, the
// network listing of sqlcmd and, when those find nothing, the services. The
// tools run directly with fixed arguments: no command interpreter is needed.
// Only what Windows prints the same in every language is read: key paths,
// value names and service names, never labels or messages.
#include "platform/platform.h"
#include "platform/programs.h"
#include "services/config_service.h"
#include "sql_instance_listing.h"

namespace {

QString hostName() {
    for (const char* variable : {"COMPUTERNAME", "HOSTNAME"}) {
        const std::optional<std::string> value = platform::machine().environmentVariable(variable);
        if (value && !value->empty()) {
            return QString::fromStdString(*value);
        }
    }
    return {};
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
    sql_instance_listing::Names names;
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
            sql_instance_listing::addFromRegistry(*registry, host, names);
        }
        // The listing waits for the network's answers; a stuck one must not hold the form's
        // suggestions.
        const QStringList listingArguments = {QStringLiteral("-L")};
        const std::chrono::milliseconds listingTimeLimit = std::chrono::seconds(30);
        const std::optional<QString> listing =
            co_await outputOf(QStringLiteral("sqlcmd"), listingArguments, listingTimeLimit);
        if (listing) {
            sql_instance_listing::addFromListing(*listing, host, names);
        }
        if (names.empty()) {
            const QStringList servicesArguments = {QStringLiteral("query"), QStringLiteral("type="),
                                                   QStringLiteral("service"),
                                                   QStringLiteral("state="), QStringLiteral("all")};
            const std::optional<QString> services =
                co_await outputOf(QStringLiteral("sc"), servicesArguments, std::nullopt);
            if (services) {
                sql_instance_listing::addFromServices(*services, host, names);
            }
        }
    } catch (const std::exception&) {
        // Output that cannot be read ends the search; what was found so far stands.
    }
    co_return QStringList(names.begin(), names.end());
}
