#pragma once

#include "support/sql_fixture.h"
#include "support/test_machine.h"
#include "support/world_server_process.h"

#include <QString>
#include <memory>
#include <optional>

// The simulated machine as the dashboard sees it: the API's SQL Server with
// its database and key table, the Sage programs in the uninstall registry,
// the API's install folder, and on demand the outside world's release store.
class DashboardMachine {
public:
    static inline const QString installFolder =
        QStringLiteral("C:\\Program Files (x86)\\talvora\\talvora-api");
    static inline const QString errorLog =
        installFolder + QStringLiteral("\\logs\\errors_and_above.log");

    DashboardMachine();

    // A stored configuration for this machine's SQL Server and two free ports.
    void storeConfig(bool configDone);
    // A Sage 100 program of that major version, and Objets Métiers of its own.
    void installSage(int major);
    void installObjetsMetiers(int major);
    void addApiKey(const QString& userName, const QString& value);
    void clearApiKeys();
    // The stand-in API's files in the default folder, with version.txt.
    void installApi(const QString& version);
    void writeErrorLog(const QByteArray& content) const;
    // SQL Server's instance stops answering.
    void stopSqlServer();
    // Starts the world server and publishes the API release for Sage 11.
    void publishRelease(const std::string& version);

    // Runs the event loop until no stand-in tool started by this process is
    // still running and its end has been delivered: a run must not outlive
    // the machine it was started on.
    static void drainToolRuns();

    // How often a program of the stand-in tools has run so far.
    int runsOf(const std::string& program) const;

    test_support::TestMachine machine;
    SqlFixture sql{machine};
    std::unique_ptr<test_support::WorldServerProcess> world;
};
