// The whole service side on the simulated machine, with real processes: the
// stand-in API registered, started, answering on HTTPS, stopped; a start that
// fails on a taken port; an installation without administrator rights.
#include "platform/sim/sim_scm.h"
#include "services/config_service.h"
#include "services/windows_service.h"
#include "support/api_install.h"
#include "support/installed_clock.h"
#include "support/run_task.h"
#include "support/scaled_clock.h"
#include "support/test_machine.h"

#include <QSslCertificate>
#include <QSslSocket>
#include <QTcpServer>
#include <QTest>

using test_support::runTask;

using test_support::InstalledClock;

namespace {

const QString installFolder = WindowsServiceManager::defaultInstallPath;

// The ports chosen for one test, returned so that it can connect to them or occupy them.
struct Ports {
    quint16 http;
    quint16 https;
};

// The API's files in the default folder, and a stored configuration with two free ports.
Ports prepareApi(const test_support::TestMachine& machine) {
    const Ports ports{freePort(), freePort()};
    // The ports are null in the installed settings, so the real numbers can reach the API only if
    // the start copies them from the stored configuration.
    installStandInApi(machine, installFolder,
                      {{"Logging", {{"LogLevel", {{"Default", "Information"}}}}},
                       {"Service", {{"portHttp", nullptr}, {"portHttps", nullptr}}}});
    AppConfig config;
    config.quorvelHttpPort = ports.http;
    config.quorvelHttpsPort = ports.https;
    // Has to be done before startService, which rewrites appsettings.json from what is stored
    // here.
    runTask(ConfigService::saveConfig(config));
    return ports;
}

// GET /health over HTTPS, trusting only the certificate the API made.
QByteArray healthOverHttps(const test_support::TestMachine& machine, quint16 port) {
    // The certificate is in the data folder only once the API has run, so this function must be
    // called after a successful start. hostPath turns the Windows path into the real one that Qt
    // can open.
    const auto certificates = QSslCertificate::fromPath(
        machine.hostPath(installFolder + QStringLiteral("\\data\\quorvel-api.crt")));
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Replaces the default authorities instead of adding to them: the handshake succeeds only with
    // a certificate that this file vouches for, whatever the host system trusts.
    configuration.setCaCertificates(certificates);
    QSslSocket socket;
    socket.setSslConfiguration(configuration);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    // The socket is used without an event loop, hence the blocking waits. On failure the reason is
    // returned in place of a response, and the caller's check on the status line then prints it.
    if (!socket.waitForEncrypted(10000)) {
        return "no TLS session: " + socket.errorString().toUtf8();
    }
    socket.write("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray response;
    // The request does not ask for the connection to be closed, so the loop ends either when the
    // server closes it or after ten seconds without new data. The response length is not parsed.
    while (socket.waitForReadyRead(10000)) {
        response += socket.readAll();
    }
    // Collects what was still buffered when the last wait ended.
    return response + socket.readAll();
}

// Tests the TCP connection only, with no TLS or HTTP exchange, so it serves for either port and
// also to show that nothing listens any more.
bool acceptsConnections(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(3000);
}

// Real processes need real time to move: waits last a fifth of what the code asks.
} // namespace

class ServiceEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void registersStartsServesAndStops() {
        test_support::TestMachine machine;
        // Declared after the machine and therefore destroyed before it. The other tests follow the
        // same order.
        InstalledClock<ScaledClock> clock;
        const Ports ports = prepareApi(machine);

        // Nothing was installed through the SCM beforehand: startService has to register the
        // missing service itself, which the record read below confirms.
        const ServiceResult started =
            runTask(WindowsServiceManager::startService(), std::chrono::seconds(60));

        QCOMPARE(started.message, QStringLiteral("Service démarré avec succès"));
        QVERIFY(started.succeeded);
        const auto record = sim::readServiceRecord(machine.root(), "TalvoraQuorvel");
        QVERIFY(record);
        QCOMPARE(record->at("description").get<std::string>(),
                 WindowsServiceManager::description.toStdString());
        QCOMPARE(record->at("delayedAutoStart").get<bool>(), true);
        QCOMPARE(record->at("failureActions").at("actions").size(), std::size_t(3));
        std::vector<std::vector<std::string>> icacls;
        // The journal lists the programs run on the machine in order. Only the icacls runs are
        // kept, so other programs do not disturb the comparison.
        for (const auto& entry : machine.journal()) {
            if (entry.at("program") == "icacls") {
                icacls.push_back(entry.at("arguments").get<std::vector<std::string>>());
            }
        }
        const std::string logs = (installFolder + QStringLiteral("\\logs")).toStdString();
        const std::string data = (installFolder + QStringLiteral("\\data")).toStdString();
        // Two folders times two accounts, logs first. (OI)(CI)F gives full control that files and
        // subfolders inherit, and /T applies it to what the folders already contain.
        const std::vector<std::vector<std::string>> expectedIcacls = {
            {logs, "/grant", "SYSTEM:(OI)(CI)F", "/T", "/Q"},
            {logs, "/grant", "Administrators:(OI)(CI)F", "/T", "/Q"},
            {data, "/grant", "SYSTEM:(OI)(CI)F", "/T", "/Q"},
            {data, "/grant", "Administrators:(OI)(CI)F", "/T", "/Q"}};
        QCOMPARE(icacls, expectedIcacls);
        QCOMPARE(runTask(WindowsServiceManager::getServiceStatus()).statusText,
                 QStringLiteral("En cours"));
        const QByteArray health = healthOverHttps(machine, ports.https);
        // Only the beginning is compared, since headers and body follow. If TLS failed, the text
        // printed here is the socket error.
        QVERIFY2(health.startsWith("HTTP/1.1 200 OK"), health.constData());
        QVERIFY(acceptsConnections(ports.http));

        const ServiceResult stopped =
            runTask(WindowsServiceManager::stopService(), std::chrono::seconds(60));

        QCOMPARE(stopped.message, QStringLiteral("Service arrêté avec succès"));
        // The SCM's word is not enough: a closed port shows that the process behind the service
        // has stopped listening.
        QVERIFY(!acceptsConnections(ports.https));
        QCOMPARE(runTask(WindowsServiceManager::getServiceStatus()).statusText,
                 QStringLiteral("Arrêté"));
    }

    void aTakenPortLeavesTheServiceStoppedWithAnErrorLog() {
        test_support::TestMachine machine;
        InstalledClock<ScaledClock> clock;
        const Ports ports = prepareApi(machine);
        QTcpServer squatter;
        // Takes the port before the start and holds it until the test ends, so the API cannot bind
        // to it at any moment of its start-up.
        QVERIFY(squatter.listen(QHostAddress::LocalHost, ports.https));

        const ServiceResult started =
            runTask(WindowsServiceManager::startService(), std::chrono::seconds(60));

        // The same message as for a process that dies during start-up: the SCM accepted the start,
        // and the failure only showed while polling.
        QCOMPARE(started.message, QStringLiteral("Le service n'a pas démarré correctement"));
        QVERIFY(!started.succeeded);
        QVERIFY(runTask(WindowsServiceManager::hasErrorLog()));
        const QByteArray log =
            machine.readFile(installFolder + WindowsServiceManager::errorLogSuffix);
        // The log has to name the port, as the message shown to the user does not.
        QVERIFY2(log.contains(QByteArray::number(ports.https)), log.constData());
    }

    void withoutAdministratorRightsTheInstallationSaysSo() {
        test_support::TestMachine machine;
        InstalledClock<ScaledClock> clock;
        prepareApi(machine);
        // Comes after prepareApi, which itself writes under Program Files and needs the rights
        // that are withdrawn here.
        machine.setAdministrator(false);

        const ServiceResult started =
            runTask(WindowsServiceManager::startService(), std::chrono::seconds(60));

        QVERIFY(!started.succeeded);
        // Refused at the first write under Program Files, as under UAC.
        QVERIFY2(started.message.contains(QStringLiteral("(code 5)")), qPrintable(started.message));
        // Case is ignored because this advice also exists as a sentence of its own starting with a
        // capital, depending on which step was refused.
        QVERIFY2(
            started.message.contains(
                QStringLiteral("exécutez cette application avec des privilèges administrateur."),
                Qt::CaseInsensitive),
            qPrintable(started.message));
        // The failure comes before registration, so no half-installed service is left behind.
        QVERIFY(!sim::readServiceRecord(machine.root(), "TalvoraQuorvel"));
    }
};

QTEST_GUILESS_MAIN(ServiceEndToEndTest)
#include "service_end_to_end_test.moc"
