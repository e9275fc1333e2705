#include "platform/app_error.h"
#include "platform/programs.h"
#include "services/admin_service.h"
#include "services/config_service.h"
#include "services/windows_service.h"

#include <QStringList>
#include <algorithm>

using namespace platform;

namespace {

// The configured ports, HTTP then HTTPS, absent ones dropped, in ascending order.
QList<int> configuredPorts(const AppConfig& config) {
    QList<int> ports;
    for (const auto& port : {config.quorvelHttpPort, config.quorvelHttpsPort}) {
        if (port) {
            ports.append(int(*port));
        }
    }
    std::sort(ports.begin(), ports.end());
    return ports;
}

QString portListText(const QList<int>& ports) {
    QStringList texts;
    for (const int port : ports) {
        texts.append(QString::number(port));
    }
    return texts.join(QLatin1Char(','));
}

QString quotedRuleName() {
    return QLatin1Char('"') + WindowsServiceManager::firewallRuleName + QLatin1Char('"');
}

QString existsScript() {
    return QStringLiteral("$rule = Get-NetFirewallRule -DisplayName ") + quotedRuleName() +
           QStringLiteral(" -ErrorAction SilentlyContinue; if ($rule) { exit 0 } else { exit 1 }");
}

QString portsScript() {
    return QStringLiteral("$rule = Get-NetFirewallRule -DisplayName ") + quotedRuleName() +
           QStringLiteral(" -ErrorAction SilentlyContinue\n"
                          "if ($rule) {\n"
                          "  $filter = $rule | Get-NetFirewallPortFilter\n"
                          "  $ports = $filter.LocalPort\n"
                          "  Write-Output ($ports -join \",\")\n"
                          "} else {\n"
                          "  Write-Output \"\"\n"
                          "}\n");
}

QString updateScript(const QList<int>& ports) {
    return QStringLiteral("Set-NetFirewallRule `\n  -DisplayName ") + quotedRuleName() +
           QStringLiteral(" `\n  -LocalPort ") + portListText(ports) + QLatin1Char('\n');
}

QString creationScript(const QList<int>& ports) {
    return QStringLiteral("New-NetFirewallRule `\n  -DisplayName ") + quotedRuleName() +
           QStringLiteral(" `\n  -Direction Inbound `\n  -Protocol TCP `\n  -LocalPort ") +
           portListText(ports) +
           QStringLiteral(" `\n  -Action Allow `\n  -Profile Any `\n  -Enabled True\n");
}

QCoro::Task<ProgramResult> runFirewallScript(QString script) {
    const QStringList arguments = {QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
                                   QStringLiteral("-Command"), script};
    co_return co_await programs().run(QStringLiteral("powershell"), arguments);
}

} // namespace

QCoro::Task<bool> WindowsServiceManager::firewallRuleExists() {
    try {
        const ProgramResult result = co_await runFirewallScript(existsScript());
        co_return result.exitCode == 0;
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<QList<int>> WindowsServiceManager::getFirewallRulePorts() {
    QList<int> ports;
    try {
        const ProgramResult result = co_await runFirewallScript(portsScript());
        const QString output = result.standardOutput.trimmed();
        if (output.isEmpty()) {
            co_return ports;
        }
        // Ranges ("8000-8010") and keywords ("Any") do not parse and are dropped.
        for (const QString& piece : output.split(QLatin1Char(','))) {
            bool isNumber = false;
            const int port = piece.trimmed().toInt(&isNumber, 10);
            if (isNumber) {
                ports.append(port);
            }
        }
    } catch (const std::exception&) {
        ports.clear();
    }
    co_return ports;
}

QCoro::Task<bool> WindowsServiceManager::ensureFirewallRule() {
    if (!AdminService::isRunningAsAdmin()) {
        co_return false;
    }
    try {
        const AppConfig config = co_await ConfigService::getAppConfigData();
        const QList<int> ports = configuredPorts(config);
        if (ports.isEmpty()) {
            co_return true;
        }
        if (co_await firewallRuleExists()) {
            QList<int> rulePorts = co_await getFirewallRulePorts();
            std::sort(rulePorts.begin(), rulePorts.end());
            if (rulePorts == ports) {
                co_return true;
            }
            const ProgramResult updated = co_await runFirewallScript(updateScript(ports));
            if (updated.exitCode != 0) {
                throw AppError(
                    QStringLiteral(
                        "Échec de la mise à jour des ports de la règle pare-feu (code %1)\n")
                        .arg(updated.exitCode) +
                    updated.standardError.trimmed());
            }
            co_return true;
        }
        const ProgramResult created = co_await runFirewallScript(creationScript(ports));
        if (created.exitCode != 0) {
            throw AppError(
                QStringLiteral("Échec de la création de la règle pare-feu (code %1)\n")
                    .arg(created.exitCode) +
                created.standardError.trimmed() +
                QStringLiteral("\nExécutez cette application avec des privilèges administrateur."));
        }
        co_return true;
    } catch (const std::exception& error) {
        throw AppError(QStringLiteral("Exception création/mise à jour règle pare-feu: ") +
                       errorText(error));
    }
}
