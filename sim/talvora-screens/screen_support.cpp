/*
 * Keeps the root folder and world server address of the state being rendered in one shared
 * session, which beginSession replaces and the other helpers read. It therefore has to be called
 * before a builder runs. Waiting runs the Qt event loop on the calling thread, so sockets, timers
 * and paints progress while a builder waits for a condition. The signed-in dashboard is reached
 * that way, by typing into a new window and waiting for its first refresh.
 */
#include "screen_support.h"

#include "my_app.h"
#include "render_session.h"
#include "screens/home_screen.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <fstream>
#include <nlohmann/json.hpp>

namespace screens {

namespace {

RenderSession& session() {
    static RenderSession current;
    return current;
}

// Accepts connections and keeps them open without a word.
class SilentServer : public QTcpServer {
public:
    SilentServer() {
        // Port 0 lets the system choose a free port, which serverPort() reports afterwards.
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Each socket is taken off the pending queue but neither read nor closed, so the
            // client goes on waiting for a reply.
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

bool settle(const std::function<bool()>& done, int timeoutMilliseconds) {
    const QDeadlineTimer deadline(timeoutMilliseconds);
    // The condition is tested before the deadline, so one that already holds succeeds whatever the
    // timeout.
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
    // Handling one event can post others, such as a layout request that leads to a paint, so one
    // pass is not enough.
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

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
    // Created once and kept until the process ends, so its port stays valid for the later states
    // that use it.
    static SilentServer* server = new SilentServer;
    const std::filesystem::path file = session().root / "world" / "config.json";
    nlohmann::json config = nlohmann::json::parse(std::ifstream(file));
    config["accountServiceUrl"] =
        QStringLiteral("https://127.0.0.1:%1").arg(server->serverPort()).toStdString();
    std::ofstream(file) << config.dump(2);
}

HomeScreen* homeOf(MyApp* app) {
    return qobject_cast<HomeScreen*>(app->rootScreen());
}

MyApp* signedInDashboard() {
    auto* app = new MyApp;
    app->show();
    settle([app] { return app->findChild<QLineEdit*>(QStringLiteral("passwordEdit")); });
    QTest::keyClicks(find<QLineEdit>(app, QStringLiteral("userNameEdit")),
                     QStringLiteral("jdupont"));
    QTest::keyClicks(find<QLineEdit>(app, QStringLiteral("passwordEdit")),
                     QStringLiteral("Mot-de-passe-1"));
    QTest::mouseClick(find<QPushButton>(app, QStringLiteral("loginButton")), Qt::LeftButton);
    settle(
        [app] {
            // Null while another screen is the window's root, so the wait also covers the sign-in
            // itself.
            HomeScreen* home = homeOf(app);
            return home && !home->state().isFullRefresh() && !home->state().isLoading();
        },
        60000);
    return app;
}

} // namespace screens
