#include "stand_in_api.h"

#include "api_key_table.h"
#include "services/config_service.h"
#include "services/windows_service.h"
#include "sql_server_store.h"
#include "support/run_task.h"
#include "world.h"
#include "world_authority.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

namespace test_support {
namespace {

// Used to create the login, to fill the configuration and to open the table in addKey(), so the
// three always agree.
const std::string login = "talvora";
const std::string password = "Mdp-Sql-1";

// Port 0 makes the system choose. The probe closes on return, which releases the port for the API.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Tests the TCP connection only, with no TLS handshake, and waits at most 200 ms.
bool acceptsConnections(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

std::string prepareSqlServer(const sim::SimRoot& root) {
    const sim::sql::SqlServerStore store(root);
    std::string serverName;
    // The login is added before the database that names it. The server name is copied out because
    // `instance` is reachable only inside the callback.
    store.edit([&](sim::sql::ServerState& state) {
        sim::sql::Instance& instance = sim::sql::addInstance(state, sim::sql::defaultInstanceName);
        sim::sql::addLogin(instance, login, password);
        sim::sql::addDatabase(instance, "talvora_solutions", login);
        serverName = sim::sql::serverName(instance, store.computerName());
    });
    return serverName;
}

} // namespace

StandInApi::StandInApi(const TestMachine& machine, const std::optional<QString>& domainName)
    : machine_(machine), httpsPort_(freePort()) {
    AppConfig config;
    config.quorvelHttpsPort = httpsPort_;
    config.useLettuceEncrypt = domainName.has_value();
    config.domainName = domainName;
    if (domainName) {
        world_authority::ensureCreated(World(machine.root().folder() / "world"));
    }
    serverName_ = prepareSqlServer(machine.root());
    config.serverName = QString::fromStdString(serverName_);
    config.dbUserId = QString::fromStdString(login);
    config.dbPassword = QString::fromStdString(password);
    config.configDone = true;

    const QString folder = WindowsServiceManager::defaultInstallPath;
    machine.writeFile(folder + QStringLiteral("\\appsettings.json"),
                      QByteArrayLiteral(R"({"Service": {}})"));
    runTask(ConfigService::saveConfig(config));
    const QString executable = machine.hostPath(folder + QStringLiteral("\\Quorvel.exe"));
    // QFile::copy() never overwrites: it also fails if the executable is already there.
    if (!QFile::copy(QStringLiteral(TALVORA_QUORVEL_API_BINARY), executable)) {
        throw std::runtime_error("cannot install the stand-in API");
    }

    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    // If the constructor throws from here on, the destructor does not run, but that of process_
    // still kills the child.
    process_.start(executable, {});
    const QDeadlineTimer deadline(60000);
    while (!acceptsConnections(httpsPort_)) {
        if (process_.state() == QProcess::NotRunning || deadline.hasExpired()) {
            throw std::runtime_error("the stand-in API did not start");
        }
        // Serves as the pause between attempts and also lets QProcess notice that the child has
        // ended, as no event loop runs here.
        process_.waitForFinished(100);
    }
}

StandInApi::~StandInApi() {
    process_.kill();
    // Without this wait, process_ could be destroyed while the child is still running.
    process_.waitForFinished();
}

void StandInApi::addKey(const std::string& userName, const std::string& value,
                        const std::string& rights) const {
    sim::sql::ApiKeyRow row;
    row.value = value;
    row.rights = rights;
    row.userName = userName;
    row.email = "boutique@exemple.fr";
    sim::sql::ApiKeyTable(machine_.root(), serverName_, login, password).insert(row);
}

} // namespace test_support
