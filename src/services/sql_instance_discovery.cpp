// Discovery of the machine's SQL Server instances from the registry, the
// network listing of sqlcmd and, when those find nothing, the services. The
// tools run directly with fixed arguments: no command interpreter is needed.
#include "config_service.h"
#include "platform/platform.h"
#include "platform/programs.h"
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

} // namespace

QCoro::Task<QStringList> ConfigService::getLocalSqlServerInstances() {
    const QString host = hostName();
    sql_instance_listing::Names names;
    if (host.isEmpty()) {
        co_return QStringList();
    }
    try {
        const QStringList registryArguments = {
            QStringLiteral("query"), QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Microsoft SQL Server\\Instance Names\\SQL")};
        const platform::ProgramResult registry =
            co_await platform::programs().run(QStringLiteral("reg"), registryArguments);
        if (registry.exitCode == 0) {
            sql_instance_listing::addFromRegistry(registry.standardOutput, host, names);
        }
        const QStringList listingArguments = {QStringLiteral("-L")};
        const platform::ProgramResult listing =
            co_await platform::programs().run(QStringLiteral("sqlcmd"), listingArguments);
        if (listing.exitCode == 0) {
            sql_instance_listing::addFromListing(listing.standardOutput, host, names);
        }
        if (names.empty()) {
            const QStringList servicesArguments = {QStringLiteral("query"), QStringLiteral("type="),
                                                   QStringLiteral("service"), QStringLiteral("state="),
                                                   QStringLiteral("all")};
            const platform::ProgramResult services =
                co_await platform::programs().run(QStringLiteral("sc"), servicesArguments);
            if (services.exitCode == 0) {
                sql_instance_listing::addFromServices(services.standardOutput, host, names);
            }
        }
    } catch (const std::exception&) {
        // A tool that cannot run ends the search; what was found so far stands.
    }
    co_return QStringList(names.begin(), names.end());
}
