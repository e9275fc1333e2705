/*
 * Builds up a simulated machine for the dashboard tests by writing straight into its SQL Server
 * state, uninstall registry, install folder and release store, all under one machine root. The
 * constructor adds the database and its key table, on which the key methods rely. The
 * configuration and the keys use the same SQL fixture, so they refer to the same server. The world
 * server starts only with the first release. At the end, the wait for tool processes polls the
 * process table while the event loop runs.
 */
#include "dashboard_machine.h"

#include "api_key_table.h"
#include "platform/sim/sim_root.h"
#include "release_world.h"
#include "services/config_service.h"
#include "services/sql_server_service.h"
#include "store_publisher.h"
#include "support/api_install.h"
#include "support/run_task.h"
#include "uninstall_registry.h"
#include "world_signing_key.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

DashboardMachine::DashboardMachine() {
    sql.addDatabase(SqlServerService::quorvelDatabase,
                    {QStringLiteral("db_datareader"), QStringLiteral("db_datawriter")});
    // The database has to be added first: findDatabase is dereferenced without a check.
    sql.edit([](sim::sql::Instance& instance) {
        sim::sql::findDatabase(instance, SqlServerService::quorvelDatabase.toStdString())
            ->hasApiKeysTable = true;
    });
}

void DashboardMachine::storeConfig(bool configDone) {
    AppConfig config = sql.config(QStringLiteral("Societe"));
    config.quorvelHttpPort = freePort();
    config.quorvelHttpsPort = freePort();
    config.useLettuceEncrypt = false;
    config.configDone = configDone;
    test_support::runTask(ConfigService::saveConfig(config));
}

void DashboardMachine::installSage(int major) {
    // The major version is part of the key, so several programs can stand side by side: 8 and 11
    // give {GESCOM-8} with 8.00 and {GESCOM-11} with 11.00.
    sim::UninstallRegistry(machine.root())
        .set(sim::RegistryView::Native, "{GESCOM-" + std::to_string(major) + "}",
             {{"DisplayName", "Sage 100 Gestion Commerciale"},
              {"DisplayVersion", std::to_string(major) + ".00"}});
}

void DashboardMachine::installObjetsMetiers(int major) {
    // The key is fixed, so a second call writes to the same entry and adds no other. The entry
    // lies in the registry view of 32-bit programs.
    sim::UninstallRegistry(machine.root())
        .set(sim::RegistryView::Wow6432, "{OBJETS}",
             {{"DisplayName", "Sage 100 Objets Metiers " + std::to_string(major) + ".00"},
              {"DisplayVersion", std::to_string(major) + ".00"}});
}

void DashboardMachine::addApiKey(const QString& userName, const QString& value) {
    sim::sql::ApiKeyRow key;
    key.value = value.toStdString();
    key.rights = "[0]";
    key.userName = userName.toStdString();
    key.email = "cle@exemple.fr";
    sim::sql::ApiKeyTable(machine.root(), SqlFixture::server.toStdString(),
                          SqlFixture::login.toStdString(), SqlFixture::password.toStdString())
        .insert(key);
}

void DashboardMachine::clearApiKeys() {
    sql.edit([](sim::sql::Instance& instance) {
        sim::sql::findDatabase(instance, SqlServerService::quorvelDatabase.toStdString())
            ->apiKeys.clear();
    });
}

void DashboardMachine::installApi(const QString& version) {
    // Both port settings are present but null.
    installStandInApi(machine, installFolder,
                      {{"Logging", {{"LogLevel", {{"Default", "Information"}}}}},
                       {"Service", {{"portHttp", nullptr}, {"portHttps", nullptr}}}});
    machine.writeFile(installFolder + QStringLiteral("\\version.txt"), version.toUtf8());
}

void DashboardMachine::writeErrorLog(const QByteArray& content) const {
    machine.writeFile(errorLog, content);
}

void DashboardMachine::stopSqlServer() {
    sql.edit([](sim::sql::Instance& instance) { instance.running = false; });
}

void DashboardMachine::publishRelease(const std::string& version) {
    // Later calls reuse the running server, so further releases go to the same store and address.
    if (!world) {
        world = std::make_unique<test_support::WorldServerProcess>(machine.root());
    }
    // The major version 11 is given twice, to the release and to its files, and has to be the same
    // in both.
    sim::publishApiRelease(
        sim::releaseStoreFolder(machine.root()), world->baseUrl().toStdString(), 11, version,
        sim::apiReleaseFiles(sim::readWholeFile(TALVORA_QUORVEL_API_BINARY), 11, version),
        sim::WorldSigningKey::ensure(sim::worldFolder(machine.root())));
}

int DashboardMachine::runsOf(const std::string& program) const {
    return int(sql.runsOf(program).size());
}

namespace {

bool toolStillRunning() {
    QDir tasks(QStringLiteral("/proc/self/task"));
    // Linux lists child processes per thread, under the thread that started them, so each thread
    // of this process is looked at.
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task) + QStringLiteral("/children"));
        if (!children.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& pid : children.readAll().split(' ')) {
            QFile commandLine(
                QStringLiteral("/proc/%1/cmdline").arg(QString::fromLatin1(pid.trimmed())));
            // The list ends with a space, which leaves an empty last piece; its path would lead to
            // the kernel's own command line. A child that has ended but is not yet collected has
            // an empty command line and doesn't count.
            if (!pid.trimmed().isEmpty() && commandLine.open(QIODevice::ReadOnly) &&
                commandLine.readAll().contains(TALVORA_SIM_TOOLS_DIR_FOR_TESTS)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

void DashboardMachine::drainToolRuns() {
    QElapsedTimer timer;
    timer.start();
    // Gives up silently after 30 seconds.
    while (toolStillRunning() && timer.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // The processes are gone, but their end may still be on its way to the objects waiting for it.
    QTest::qWait(100);
}
