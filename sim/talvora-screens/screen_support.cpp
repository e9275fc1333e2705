/*
 * Holds the session of the state being rendered and the helpers that state builders use to prepare
 * its machine and drive its windows. beginSession sets the root and server address first; the
 * helpers then read them from that one shared record, so a builder never passes them along.
 * Machine changes go through the simulated world's tools, direct file writes or the application's
 * own configuration service. Everything runs on the GUI thread, so waiting means running the event
 * loop in settle until a condition holds.
 */
#include "screen_support.h"

#include "api_key_table.h"
#include "my_app.h"
#include "platform/sim/sim_paths.h"
#include "platform/sim/sim_root.h"
#include "render_session.h"
#include "screens/home_screen.h"
#include "services/config_service.h"
#include "services/sql_server_service.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <fstream>
#include <nlohmann/json.hpp>

namespace screens {

namespace {

// The single record for the process, created on first use. beginSession replaces its content for
// each state, so nothing should keep a path taken from it beyond the state that asked.
RenderSession& session() {
    static RenderSession current;
    return current;
}

// Accepts connections and keeps them open without a word.
class SilentServer : public QTcpServer {
public:
    SilentServer() {
        // Port 0 lets the system pick a free one, which useSilentAccountService reads back with
        // serverPort().
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Takes every waiting connection until the call returns null. The sockets belong to
            // the server and stay open as long as it lives, since nothing here closes them.
            while (QTcpSocket* socket = nextPendingConnection()) {
                socket->setParent(this);
            }
        });
    }
};

} // namespace

void beginSession(const std::filesystem::path& root, const QString& worldAddress) {
    session() = {root, worldAddress};
}

// Tests the condition before the deadline and before any event, so one that already holds returns
// true at once, even with a timeout of 0. When the time is up it returns false without the final
// settling rounds.
bool settle(const std::function<bool()>& done, int timeoutMilliseconds) {
    const QDeadlineTimer deadline(timeoutMilliseconds);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    settle();
    return true;
}

void settle() {
    // One pass isn't enough, because handling an event can post others: a layout change may lead
    // to a resize, then a repaint.
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Passes no --base-url, so the tool uses the address that the world server wrote in this machine's
// configuration. The server must therefore be running on the session's root.
bool publishReleases() {
    return runTool(QStringLiteral("talvora-release"), session().root, {QStringLiteral("publish")});
}

std::filesystem::path simRoot() {
    return session().root;
}

QString worldAddress() {
    return session().worldAddress;
}

void useSilentAccountService() {
    // Created on the first call and kept until the program ends, so later states share the same
    // server and port.
    static SilentServer* server = new SilentServer;
    const std::filesystem::path file = session().root / "world" / "config.json";
    // The whole configuration is read and written back so that its other keys survive. The reading
    // stream is a temporary, closed at the end of this statement, before the file is truncated for
    // writing.
    nlohmann::json config = nlohmann::json::parse(std::ifstream(file));
    // The address is https while the server speaks plain TCP and sends nothing, so a client stays
    // waiting in its TLS handshake.
    config["accountServiceUrl"] =
        QStringLiteral("https://127.0.0.1:%1").arg(server->serverPort()).toStdString();
    std::ofstream(file) << config.dump(2);
}

QString hostPath(const QString& windowsPath) {
    return QString::fromStdString(
        sim::SimPaths(sim::SimRoot(screens::simRoot())).toHost(windowsPath.toStdString()).string());
}

void writeMachineFile(const QString& windowsPath, const QByteArray& content) {
    const QString host = hostPath(windowsPath);
    // Opening a file for writing doesn't create its folders, so they are made first.
    QDir().mkpath(QFileInfo(host).absolutePath());
    QFile file(host);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(content);
    }
}

// The stand-in API in its default folder, as a release of that version leaves it.
void installApi(const QString& version) {
    const QString executable = hostPath(installFolder + QStringLiteral("\\Quorvel.exe"));
    QDir().mkpath(QFileInfo(executable).absolutePath());
    QFile::copy(QStringLiteral(TALVORA_QUORVEL_API_BINARY), executable);
    writeMachineFile(installFolder + QStringLiteral("\\appsettings.json"),
                     R"({"Logging": {"LogLevel": {"Default": "Information"}},
 "Service": {"portHttp": null, "portHttps": null}})");
    writeMachineFile(installFolder + QStringLiteral("\\version.txt"), version.toUtf8());
}

// Registers the program through the same uninstall add command a user would type; --wow64 puts it
// in the 32-bit view of the registry.
void installObjetsMetiers() {
    screens::runTool(QStringLiteral("talvora-release"), screens::simRoot(),
                     {QStringLiteral("uninstall"), QStringLiteral("add"),
                      QStringLiteral("{5C6D1A52-OBJETS-11}"),
                      QStringLiteral("Sage 100 Objets Metiers 11.00"), QStringLiteral("11.00"),
                      QStringLiteral("--wow64")});
}

namespace {

// Starts from the stored configuration, so fields not set here keep their values. `done` is
// written only after the save has finished, and must still exist then.
QCoro::Task<> storeShopConfig(bool* done) {
    AppConfig config = co_await ConfigService::getAppConfigData();
    const QString company = QStringLiteral("C:\\Users\\Public\\Documents\\Sage\\Sociétés\\BIJOU");
    config.commercialConnectionFile = company + QStringLiteral(".gcm");
    config.commercialUser = QStringLiteral("<Administrateur>");
    config.commercialPassword = QStringLiteral("Gescom-2024");
    config.accountingConnectionFile = company + QStringLiteral(".mae");
    config.accountingUser = QStringLiteral("<Administrateur>");
    config.serverName = QStringLiteral("BOUTIQUE-LYON\\SQLEXPRESS");
    config.dbUserId = QStringLiteral("quorvel");
    config.dbPassword = QStringLiteral("Quorvel-Sql-2024");
    config.quorvelHttpPort = 47080;
    config.quorvelHttpsPort = 47443;
    config.useLettuceEncrypt = false;
    config.configDone = true;
    co_await ConfigService::saveConfig(config);
    *done = true;
}

} // namespace

// A complete configuration for the shop's SQL Server, with the API's database
// and two keys in it.
void configureShop() {
    bool stored = false;
    // The coroutine advances as the event loop delivers its results, which is why settle has to
    // run before the configuration can count as stored.
    QCoro::Task<> storing = storeShopConfig(&stored);
    screens::settle([&stored] { return stored; });
    screens::runTool(QStringLiteral("talvora-sql"), screens::simRoot(),
                     {QStringLiteral("database"), QStringLiteral("add"),
                      QStringLiteral("SQLEXPRESS"), SqlServerService::quorvelDatabase,
                      QStringLiteral("quorvel")});
    // Server, user and password must match those saved by storeShopConfig, and the database must
    // have been added by the tool call above before keys are inserted.
    const sim::sql::ApiKeyTable keys(sim::SimRoot(screens::simRoot()), "BOUTIQUE-LYON\\SQLEXPRESS",
                                     "quorvel", "Quorvel-Sql-2024");
    for (const auto& [user, value] : {std::pair{"Administrateur", "qv_live_7f3a9c2e51d84b06"},
                                      std::pair{"Boutique en ligne", "qv_live_b41e08d6a9c37f52"}}) {
        sim::sql::ApiKeyRow key;
        key.value = value;
        key.rights = "[0]";
        key.userName = user;
        key.email = "jean.dupont@boutique-lyon.fr";
        keys.insert(key);
    }
}

QWidget* visibleTopLevel(const QString& name) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == name && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

// Gives null while the root screen is of another class, as before the sign-in; signedInDashboard
// relies on this in its wait.
HomeScreen* homeOf(MyApp* app) {
    return qobject_cast<HomeScreen*>(app->rootScreen());
}

MyApp* signedInDashboard() {
    auto* app = new MyApp;
    app->show();
    // The fields must exist before typing, as find returns null for a missing one and QTest needs
    // a real widget.
    settle([app] { return app->findChild<QLineEdit*>(QStringLiteral("passwordEdit")); });
    QTest::keyClicks(find<QLineEdit>(app, QStringLiteral("userNameEdit")),
                     QStringLiteral("jdupont"));
    QTest::keyClicks(find<QLineEdit>(app, QStringLiteral("passwordEdit")),
                     QStringLiteral("Mot-de-passe-1"));
    QTest::mouseClick(find<QPushButton>(app, QStringLiteral("loginButton")), Qt::LeftButton);
    // Waits for the home screen to replace the sign-in, then for both its full refresh and its
    // loading to end. It allows 60 seconds instead of the default 15, and the window is returned
    // even if the time runs out.
    settle(
        [app] {
            HomeScreen* home = homeOf(app);
            return home && !home->state().isFullRefresh() && !home->state().isLoading();
        },
        60000);
    return app;
}

} // namespace screens
