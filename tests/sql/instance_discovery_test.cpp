// Discovery of the machine's SQL Server instances through the stand-in reg,
// sqlcmd -L and sc.
#include "platform/platform.h"
#include "platform/sim/sim_programs.h"
#include "services/config_service.h"
#include "support/run_task.h"
#include "support/sql_fixture.h"

#include <QtTest>

using test_support::runTask;
using namespace Qt::StringLiterals;

namespace {

QStringList discover() {
    return runTask(ConfigService::getLocalSqlServerInstances());
}

void setInstances(SqlFixture& sql, const std::vector<std::string>& names,
                  bool browserRunning = true) {
    sql.store().edit([&](sim::sql::ServerState& state) {
        state.instances.clear();
        state.browserRunning = browserRunning;
        for (const std::string& name : names) {
            sim::sql::addInstance(state, name);
        }
    });
}

// Restores an environment variable that a test removes.
class VariableRemoved {
public:
    explicit VariableRemoved(const char* name) : name_(name), previous_(qgetenv(name)) {
        qunsetenv(name);
    }
    ~VariableRemoved() {
        if (!previous_.isNull()) {
            qputenv(name_, previous_);
        }
    }

private:
    const char* name_;
    QByteArray previous_;
};

} // namespace

class TestInstanceDiscovery : public QObject {
    Q_OBJECT

private slots:
    void registryNamesSortedByCharacterCode() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        setInstances(sql, {"b", "MSSQLSERVER", "A", "mssqlserver2"}, false);

        QCOMPARE(discover(),
                 (QStringList{u"SRV"_s, u"SRV\\A"_s, u"SRV\\b"_s, u"SRV\\mssqlserver2"_s}));
        const auto registry = sql.runsOf("reg").at(0).at("arguments");
        QCOMPARE(
            registry,
            nlohmann::json::array(
                {"query", "HKLM\\SOFTWARE\\Microsoft\\Microsoft SQL Server\\Instance Names\\SQL"}));
        QCOMPARE(sql.runsOf("sqlcmd").at(0).at("arguments"), nlohmann::json::array({"-L"}));
        QVERIFY(sql.runsOf("sc").empty());
    }

    void networkListingKeepsThisMachinesServersOnce() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        sql.store().edit([](sim::sql::ServerState& state) {
            state.networkServers = {"OTHERPC", "srv2", "Srv\\SQLEXPRESS"};
        });

        QCOMPARE(discover(), (QStringList{u"SRV\\SQLEXPRESS"_s, u"Srv\\SQLEXPRESS"_s, u"srv2"_s}));
        QVERIFY(sql.runsOf("sc").empty());
    }

    void servicesAreAskedOnlyWhenNothingElseFound() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        setInstances(sql, {});
        machine.registerService(QStringLiteral("MSSQL$SQLEXPRESS"),
                                QStringLiteral("C:\\sql\\sqlservr.exe"));
        machine.registerService(QStringLiteral("MSSQLSERVER"),
                                QStringLiteral("C:\\sql\\sqlservr.exe"));
        machine.registerService(QStringLiteral("mssql$dev"),
                                QStringLiteral("C:\\sql\\sqlservr.exe"));

        QCOMPARE(discover(), (QStringList{u"SRV"_s, u"SRV\\SQLEXPRESS"_s, u"SRV\\dev"_s}));
        QCOMPARE(sql.runsOf("sc").at(0).at("arguments"),
                 nlohmann::json::array({"query", "type=", "service", "state=", "all"}));
    }

    void machineWithoutSqlcmdStillAsksTheServices() {
        test_support::TestMachine machine;
        machine.setSetting("sqlcmd", "none");
        SqlFixture sql(machine);
        setInstances(sql, {});
        machine.registerService(QStringLiteral("MSSQL$SQLEXPRESS"),
                                QStringLiteral("C:\\sql\\sqlservr.exe"));

        QCOMPARE(discover(), QStringList{u"SRV\\SQLEXPRESS"_s});
        QVERIFY(sql.runsOf("sqlcmd").empty());
        QCOMPARE(sql.runsOf("sc").size(), 1u);
    }

    void noInstanceAnywhereGivesEmptyList() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        setInstances(sql, {});

        QVERIFY(discover().isEmpty());
        QCOMPARE(machine.journal().size(), 3u);
    }

    void noHostNameRunsNothing() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        machine.setSetting("computerName", "");
        const VariableRemoved hostName("HOSTNAME");

        QVERIFY(discover().isEmpty());
        QVERIFY(machine.journal().empty());
    }

    void toolThatCannotStartEndsTheSearchQuietly() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        QTemporaryDir emptyTools;
        platform::installPrograms(
            std::make_unique<sim::SimPrograms>(machine.root(), emptyTools.path()));

        QVERIFY(discover().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestInstanceDiscovery)
#include "instance_discovery_test.moc"
