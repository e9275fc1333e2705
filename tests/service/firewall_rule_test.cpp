#include "platform/sim/sim_programs.h"
#include "services/config_service.h"
#include "services/windows_service.h"
#include "support/admin_test_access.h"
#include "support/run_task.h"
#include "support/test_machine.h"

#include <QTemporaryDir>
#include <QTest>

using test_support::failureOf;
using test_support::runTask;

namespace {

const std::string ruleName = "Talvora - inbound HTTP HTTPS";

std::filesystem::path rulesFile(const test_support::TestMachine& machine) {
    return machine.root().folder() / "firewall" / "rules.json";
}

// Replaces the whole rules file with an array of one rule. localPort is either the text "Any" or a
// list of strings, where an entry may be a range such as "8000-8010".
void putRule(const test_support::TestMachine& machine, const nlohmann::json& localPort) {
    const nlohmann::json rules = {{{"displayName", ruleName},
                                   {"direction", "Inbound"},
                                   {"protocol", "TCP"},
                                   {"localPort", localPort},
                                   {"action", "Allow"},
                                   {"profile", "Any"},
                                   {"enabled", true}}};
    sim::writeFileAtomically(rulesFile(machine), rules.dump());
}

nlohmann::json rules(const test_support::TestMachine& machine) {
    return nlohmann::json::parse(sim::readWholeFile(rulesFile(machine)));
}

void configurePorts(std::optional<qint64> http, std::optional<qint64> https) {
    AppConfig config;
    config.quorvelHttpPort = http;
    config.quorvelHttpsPort = https;
    runTask(ConfigService::saveConfig(config));
}

// The script is the last argument of a PowerShell call, after -Command. Journal order is kept.
std::vector<std::string> powershellScripts(const test_support::TestMachine& machine) {
    std::vector<std::string> scripts;
    for (const auto& entry : machine.journal()) {
        if (entry.at("program") == "powershell") {
            scripts.push_back(entry.at("arguments").back().get<std::string>());
        }
    }
    return scripts;
}

// rfind with position 0 tests for a prefix, so a cmdlet named later in a script does not count.
// The lookup script starts with "$rule =" and therefore matches neither New-NetFirewallRule nor
// Set-NetFirewallRule.
bool ran(const test_support::TestMachine& machine, const std::string& cmdlet) {
    const auto scripts = powershellScripts(machine);
    return std::any_of(scripts.begin(), scripts.end(), [&cmdlet](const std::string& script) {
        return script.rfind(cmdlet, 0) == 0;
    });
}

// The int columns of the data table cannot hold an absent value, so 0 stands for a port that is
// not configured.
std::optional<qint64> portOrAbsent(int port) {
    return port == 0 ? std::nullopt : std::optional<qint64>(port);
}

} // namespace

class FirewallRuleTest : public QObject {
    Q_OBJECT

private slots:
    void init() { AdminServiceTestAccess::forgetAnswer(); }

    void keepsTheRuleOnTheConfiguredPorts_data() {
        QTest::addColumn<int>("http");
        QTest::addColumn<int>("https");
        QTest::addColumn<QString>(
            "existingPorts");                // JSON of the rule's localPort, empty when no rule
        QTest::addColumn<QString>("change"); // the cmdlet that must run, empty for none
        QTest::addColumn<QStringList>("finalPorts");
        QTest::newRow("no rule: created, ports ascending")
            << 8443 << 8080 << QString() << QStringLiteral("New-NetFirewallRule")
            << QStringList{QStringLiteral("8080"), QStringLiteral("8443")};
        // The comparison ignores order, so nothing is written and the file keeps 8443 before 8080.
        QTest::newRow("same ports in another order: left alone")
            << 8443 << 8080 << QStringLiteral(R"(["8443","8080"])") << QString()
            << QStringList{QStringLiteral("8443"), QStringLiteral("8080")};
        // A port too many is a difference as well: the rule is narrowed from two ports to 8080.
        QTest::newRow("only HTTP configured")
            << 8080 << 0 << QStringLiteral(R"(["8080","8443"])")
            << QStringLiteral("Set-NetFirewallRule") << QStringList{QStringLiteral("8080")};
        // Duplicates count in the comparison: the wanted 8080, 8080 has two entries and the rule
        // has one, so an update runs and both are written.
        QTest::newRow("one number for both ports stays twice")
            << 8080 << 8080 << QStringLiteral(R"(["8080"])")
            << QStringLiteral("Set-NetFirewallRule")
            << QStringList{QStringLiteral("8080"), QStringLiteral("8080")};
        QTest::newRow("Any is replaced")
            << 80 << 443 << QStringLiteral(R"("Any")") << QStringLiteral("Set-NetFirewallRule")
            << QStringList{QStringLiteral("80"), QStringLiteral("443")};
        // 8005 lies within 8000-8010, but a range is not taken as covering it; the rule is
        // narrowed to the exact port.
        QTest::newRow("a range is replaced")
            << 8005 << 0 << QStringLiteral(R"(["8000-8010"])")
            << QStringLiteral("Set-NetFirewallRule") << QStringList{QStringLiteral("8005")};
    }

    void keepsTheRuleOnTheConfiguredPorts() {
        QFETCH(int, http);
        QFETCH(int, https);
        QFETCH(QString, existingPorts);
        QFETCH(QString, change);
        QFETCH(QStringList, finalPorts);
        test_support::TestMachine machine;
        configurePorts(portOrAbsent(http), portOrAbsent(https));
        if (!existingPorts.isEmpty()) {
            putRule(machine, nlohmann::json::parse(existingPorts.toStdString()));
        }

        QVERIFY(runTask(WindowsServiceManager::ensureFirewallRule()));

        // Both cmdlets are checked in each row, so running the wrong one, or one where none is
        // due, fails the test.
        QCOMPARE(ran(machine, "New-NetFirewallRule"),
                 change == QStringLiteral("New-NetFirewallRule"));
        QCOMPARE(ran(machine, "Set-NetFirewallRule"),
                 change == QStringLiteral("Set-NetFirewallRule"));
        // Taken by value, because a reference into the temporary that rules() returns would dangle
        // after this line.
        const auto rule = rules(machine).at(0);
        QStringList ports;
        for (const auto& port : rule.at("localPort")) {
            ports.append(QString::fromStdString(port.get<std::string>()));
        }
        QCOMPARE(ports, finalPorts);
        // An update has to change the existing rule; adding a second one beside it would leave the
        // old ports open.
        QCOMPARE(rules(machine).size(), std::size_t(1));
    }

    // Without a rule there are two calls in a fixed order: the lookup, whose exit code 0 or 1
    // tells whether the rule exists, then the creation. In the creation text a backtick continues
    // the line and must be its last character, so a space after one would break the command.
    void theScriptsAreTheExactCmdletCalls() {
        test_support::TestMachine machine;
        configurePorts(8443, 8080);

        QVERIFY(runTask(WindowsServiceManager::ensureFirewallRule()));

        const auto journal = machine.journal();
        std::vector<nlohmann::json> calls;
        std::copy_if(
            journal.begin(), journal.end(), std::back_inserter(calls),
            [](const nlohmann::json& entry) { return entry.at("program") == "powershell"; });
        QCOMPARE(calls.size(), std::size_t(2));
        const std::vector<std::string> creation = {
            "-NoProfile", "-NonInteractive", "-Command",
            "New-NetFirewallRule `\n  -DisplayName \"Talvora - inbound HTTP HTTPS\" `\n  "
            "-Direction Inbound `\n"
            "  -Protocol TCP `\n  -LocalPort 8080,8443 `\n  -Action Allow `\n  -Profile Any `\n  "
            "-Enabled True\n"};
        QCOMPARE(calls[1].at("arguments").get<std::vector<std::string>>(), creation);
        QCOMPARE(
            calls[0].at("arguments").back().get<std::string>(),
            std::string("$rule = Get-NetFirewallRule -DisplayName \"Talvora - inbound HTTP HTTPS\" "
                        "-ErrorAction SilentlyContinue; if ($rule) { exit 0 } else { exit 1 }"));
    }

    // The missing rights end the call with false before PowerShell is started, so not even the
    // lookup runs and no rules file appears.
    void withoutAdministratorRightsNothingIsReadOrChanged() {
        test_support::TestMachine machine;
        machine.setAdministrator(false);
        configurePorts(8080, 8443);

        QCOMPARE(runTask(WindowsServiceManager::ensureFirewallRule()), false);

        QVERIFY(powershellScripts(machine).empty());
        QVERIFY(!std::filesystem::exists(rulesFile(machine)));
    }

    // No configuration is saved here. Having no ports counts as success, unlike missing rights,
    // and PowerShell is not started.
    void withoutPortsThereIsNothingToOpen() {
        test_support::TestMachine machine;
        QCOMPARE(runTask(WindowsServiceManager::ensureFirewallRule()), true);
        QVERIFY(powershellScripts(machine).empty());
    }

    void aRefusedCreationRaisesWithTheAdministratorHint() {
        test_support::TestMachine machine;
        configurePorts(8080, 8443);
        // The kept answer says administrator while the machine refuses. Without this the call
        // would return false at the rights check, and the refusal by PowerShell would not be
        // reached.
        AdminServiceTestAccess::setAnswer(true);
        machine.setAdministrator(false);

        QCOMPARE(failureOf(WindowsServiceManager::ensureFirewallRule()),
                 QStringLiteral("Exception: Exception création/mise à jour règle pare-feu: "
                                "Exception: Échec de la création de la règle pare-feu (code 1)\n"
                                "New-NetFirewallRule : Accès refusé.\n"
                                "Exécutez cette application avec des privilèges administrateur."));
    }

    void aRefusedUpdateRaises() {
        test_support::TestMachine machine;
        configurePorts(8080, 8443);
        // The rule has to exist with other ports, 80 against 8080 and 8443, so that the call takes
        // the update path. Its failure text lacks the closing hint about privileges that a refused
        // creation adds.
        putRule(machine, {"80"});
        AdminServiceTestAccess::setAnswer(true);
        machine.setAdministrator(false);

        QCOMPARE(failureOf(WindowsServiceManager::ensureFirewallRule()),
                 QStringLiteral(
                     "Exception: Exception création/mise à jour règle pare-feu: "
                     "Exception: Échec de la mise à jour des ports de la règle pare-feu (code 1)\n"
                     "Set-NetFirewallRule : Accès refusé."));
    }

    void withoutPowerShellTheCreationFailureIsRaised() {
        test_support::TestMachine machine;
        configurePorts(8080, 8443);
        // With no tools at all the rights could not be asked and would count as missing, so the
        // answer is given beforehand.
        AdminServiceTestAccess::setAnswer(true);
        QTemporaryDir noTools;
        auto previous = platform::installPrograms(
            std::make_unique<sim::SimPrograms>(machine.root(), noTools.path()));

        // The lookup turns a PowerShell that cannot be started into "no rule" and does not fail.
        // ensureFirewallRule therefore goes on to the creation, and that is where the launch
        // failure surfaces.
        const bool exists = runTask(WindowsServiceManager::firewallRuleExists());
        const QString failure = failureOf(WindowsServiceManager::ensureFirewallRule());

        // Put back before the checks, because a failed QCOMPARE returns at once and would leave
        // later tests with programs that point at a deleted folder.
        platform::installPrograms(std::move(previous));
        QCOMPARE(exists, false);
        QVERIFY2(failure.startsWith(
                     QStringLiteral("Exception: Exception création/mise à jour règle "
                                    "pare-feu: Exception: Impossible de lancer powershell")),
                 qPrintable(failure));
    }
};

QTEST_GUILESS_MAIN(FirewallRuleTest)
#include "firewall_rule_test.moc"
