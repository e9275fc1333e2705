/*
 * Checks what GraphqlService sends and which answers it accepts, against an HTTPS endpoint living
 * in the test process. init() starts the endpoint, saves a configuration naming its port and
 * writes its certificate where the API's own is expected; a test then alters one of these and
 * calls fetch(). The endpoint records each request before answering, so the tests can tell a
 * request that was never sent from an answer that was turned down. Both give an empty optional,
 * while a missing administrator key is a failure of the task.
 */
#include "http_server.h"
#include "platform/sim/sim_root.h"
#include "services/config_service.h"
#include "services/graphql_service.h"
#include "support/run_task.h"
#include "support/test_machine.h"
#include "world_authority.h"

#include <QTcpServer>
#include <QtTest>
#include <memory>

using namespace test_support;
using namespace std::chrono_literals;

namespace {

ApiKeyDto key(qint64 id, const QString& value, const QString& userName) {
    ApiKeyDto dto;
    dto.id = id;
    dto.value = value;
    dto.userName = userName;
    return dto;
}

// The order matters: Admin comes second and third, so sending `cle-admin-1` shows that the key is
// chosen by name, and that the first match wins over a later one.
const QList<ApiKeyDto> keys = {key(1, QStringLiteral("cle-lecture"), QStringLiteral("Boutique")),
                               key(2, QStringLiteral("cle-admin-1"), QStringLiteral("Admin")),
                               key(3, QStringLiteral("cle-admin-2"), QStringLiteral("Admin"))};

} // namespace

// A GraphQL endpoint of the test's own on loopback HTTPS, answering what the
// test sets and keeping the requests it received.
class GraphqlEndpoint {
public:
    // Listening on port 0 lets the system choose a free port, which port() then reports; a result
    // of 0 means that listening failed. The handler captures `this`, so the object must stay where
    // it was built.
    explicit GraphqlEndpoint(const TestMachine& machine)
        : world_(machine.root().folder() / "world"), server_([this](const HttpRequest& request) {
              received.push_back(request);
              return response;
          }),
          port_(server_.listen(0, tls(world_))) {
        if (port_ == 0) {
            throw std::runtime_error("the test endpoint cannot listen");
        }
    }

    quint16 port() const { return port_; }
    // The certificate it presents, as PEM.
    QByteArray certificate() const {
        return QByteArray::fromStdString(sim::readWholeFile(world_.tlsFolder() / "server.pem"));
    }
    // A valid certificate, but not the one the endpoint presents, which makes it the wrong
    // certificate for the "other" case.
    QByteArray authority() const {
        return QByteArray::fromStdString(sim::readWholeFile(world_.tlsFolder() / "ca.pem"));
    }

    // Copied into each answer, so a test sets it before calling fetch(). Being declared ahead of
    // server_, it and `received` exist before the handler can run and outlive the server.
    HttpResponse response = HttpResponse::json(200, {{"data", {{"ok", true}}}});
    std::vector<HttpRequest> received;

private:
    // Static because it runs while port_ is being initialized, before the object is complete.
    static QSslConfiguration tls(const World& world) {
        world_authority::ensureCreated(world);
        return world_authority::serverConfiguration(world);
    }

    // The declaration order is the initialization order: port_ comes from server_.listen(), whose
    // TLS settings are made from world_.
    World world_;
    HttpServer server_;
    quint16 port_;
};

class TestGraphqlService : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestMachine> machine;
    std::unique_ptr<GraphqlEndpoint> endpoint;

    static inline const QString ownCertificate =
        QStringLiteral("C:\\Program Files (x86)\\talvora\\talvora-api\\data\\quorvel-api.crt");

    // Saves a whole new configuration, replacing the one from init(). A domain name also turns
    // LettuceEncrypt on. The database settings stay unset, which the "no key list" case depends
    // on.
    void useHttpsPort(qint64 port, std::optional<QString> domainName = std::nullopt) {
        AppConfig config;
        config.quorvelHttpsPort = port;
        config.useLettuceEncrypt = domainName.has_value();
        config.domainName = domainName;
        runTask(ConfigService::saveConfig(config));
    }

    std::optional<nlohmann::ordered_json>
    fetch(const QString& document = QStringLiteral("{ ping }")) {
        return runTask(GraphqlService::fetch(document, keys));
    }

private slots:
    void init() {
        machine = std::make_unique<TestMachine>();
        endpoint = std::make_unique<GraphqlEndpoint>(*machine);
        // The endpoint must be running by now, since its port is known only once it listens.
        useHttpsPort(endpoint->port());
        // The API's own certificate is the one the endpoint presents.
        machine->writeFile(ownCertificate, endpoint->certificate());
    }

    void cleanup() {
        endpoint.reset();
        machine.reset();
    }

    void postsTheDocumentWithTheFirstAdministratorKey() {
        const auto answer = fetch(QStringLiteral("query { clés }"));

        QVERIFY(answer.has_value());
        QVERIFY(*answer == nlohmann::ordered_json({{"data", {{"ok", true}}}}));
        QCOMPARE(endpoint->received.size(), size_t(1));
        const HttpRequest& request = endpoint->received[0];
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QStringLiteral("/graphql/"));
        QCOMPARE(request.headers.value("api-key"), QByteArray("cle-admin-1"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(request.body, QByteArray(R"({"query":"query { clés }"})"));
    }

    void noAnswer_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("delayMs");
        QTest::newRow("401") << 401 << QByteArray(R"({"errors":[]})") << 0;
        QTest::newRow("500") << 500 << QByteArray("{}") << 0;
        QTest::newRow("body not JSON") << 200 << QByteArray("<html>erreur</html>") << 0;
        // Status and body are acceptable here, so only the 2500 ms delay, beyond the 2 second
        // limit, can cause the refusal.
        QTest::newRow("later than 2 seconds") << 200 << QByteArray("{}") << 2500;
        // Well-formed JSON that is too long: 9 bytes before the filler and 2 after it make
        // answerMaxBytes + 11.
        QTest::newRow("larger than 1 Mio")
            << 200
            << QByteArray("{\"data\":\"") + QByteArray(GraphqlService::answerMaxBytes, 'x') +
                   QByteArray("\"}")
            << 0;
    }

    void noAnswer() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, delayMs);
        endpoint->response = {status, "application/json", body, std::chrono::milliseconds(delayMs)};

        QVERIFY(!fetch().has_value());
        // Exactly one request: the call did reach the endpoint, and a failed one is not repeated.
        QCOMPARE(endpoint->received.size(), size_t(1));
    }

    // While the API is stopped, another local program may listen on its
    // port: the key goes only where the API's certificate is shown.
    void theKeyGoesOnlyWhereTheApisCertificateIsShown_data() {
        QTest::addColumn<QString>("ownCertificate");
        QTest::addColumn<std::optional<QString>>("domainName");
        QTest::addColumn<bool>("sent");
        QTest::newRow("its own certificate") << "presented" << std::optional<QString>() << true;
        QTest::newRow("another certificate on the port")
            << "other" << std::optional<QString>() << false;
        QTest::newRow("no certificate of its own") << "none" << std::optional<QString>() << false;
        // With a domain name, the certificate is accepted without any file of the API's own.
        QTest::newRow("LettuceEncrypt, certificate for the domain")
            << "none" << std::optional<QString>(QStringLiteral("localhost")) << true;
        // The file matches the presented certificate, yet the call is refused: once a domain name
        // is set, the name decides.
        QTest::newRow("LettuceEncrypt, certificate for another name")
            << "presented" << std::optional<QString>(QStringLiteral("boutique.exemple.fr"))
            << false;
    }

    void theKeyGoesOnlyWhereTheApisCertificateIsShown() {
        QFETCH(QString, ownCertificate);
        QFETCH(std::optional<QString>, domainName);
        QFETCH(bool, sent);
        useHttpsPort(endpoint->port(), domainName);
        // The fetched column `ownCertificate` hides the static member of the same name, so the
        // path has to be written with its class.
        const QString host = machine->hostPath(TestGraphqlService::ownCertificate);
        if (ownCertificate == QLatin1String("other")) {
            machine->writeFile(TestGraphqlService::ownCertificate, endpoint->authority());
        } else if (ownCertificate == QLatin1String("none")) {
            QFile::remove(host);
        }

        QCOMPARE(fetch().has_value(), sent);
        // An empty result alone would not prove that the key stayed home; zero recorded requests
        // does.
        QCOMPARE(endpoint->received.size(), size_t(sent ? 1 : 0));
    }

    void unreachableApiGivesNoAnswer() {
        // The saved configuration still names the port, where nothing listens any more.
        endpoint.reset();
        QVERIFY(!fetch().has_value());
    }

    void declaredCharacterSetIsHonoured() {
        // The byte E9 is `é` in ISO-8859-1 but is not valid UTF-8 when a quote follows it, so the
        // body can be parsed only after conversion from the declared character set.
        endpoint->response = {
            200, "application/json; charset=iso-8859-1", QByteArray("{\"nom\":\"cl\xe9\"}"), {}};

        const auto answer = fetch();

        QVERIFY(answer.has_value());
        QCOMPARE(QString::fromStdString((*answer)["nom"].get<std::string>()),
                 QStringLiteral("clé"));
    }

    void withoutAdministratorKeyNothingIsSent_data() {
        QTest::addColumn<std::optional<QList<ApiKeyDto>>>("apiKeys");
        QTest::newRow("no key list") << std::optional<QList<ApiKeyDto>>();
        // The name differs from Admin only by its case, so this row also fixes that the comparison
        // is case-sensitive.
        QTest::newRow("no Admin") << std::optional<QList<ApiKeyDto>>(
            {key(1, QStringLiteral("x"), QStringLiteral("admin"))});
        QTest::newRow("empty list") << std::optional<QList<ApiKeyDto>>(QList<ApiKeyDto>());
    }

    void withoutAdministratorKeyNothingIsSent() {
        QFETCH(std::optional<QList<ApiKeyDto>>, apiKeys);
        if (apiKeys) {
            QVERIFY(
                !failureOf(GraphqlService::fetch(QStringLiteral("{ ping }"), *apiKeys)).isEmpty());
        } else {
            // An incomplete configuration gives no key list.
            QVERIFY(!failureOf(GraphqlService::updateApiKey(1)).isEmpty());
        }
        QCOMPARE(endpoint->received.size(), size_t(0));
    }

    void regenerateDocumentNamesTheKeyUnquoted() {
        const QString document = GraphqlService::updateApiKeyDocument(12);
        QVERIFY(document.startsWith(QStringLiteral("mutation UpdateApiKey {")));
        QVERIFY(document.contains(
            QStringLiteral("updateApiKey(apiKeyDto: {resetValue: true, id: 12})")));
        // The line ends tell the requested fields from the argument: `id: 12` does not contain
        // `id` followed by a line break.
        QVERIFY(document.contains(QStringLiteral("id\n")) &&
                document.contains(QStringLiteral("value\n")));
    }

    // The administrator key never goes where a redirect points.
    void aRedirectIsAnotherStatus() {
        // A plain TCP listener is enough, since a mere connection attempt would already show that
        // the redirect was followed.
        QTcpServer otherHost;
        QVERIFY(otherHost.listen(QHostAddress::LocalHost, 0));
        // Status 307 asks the client to repeat the same POST, body included, at the new location,
        // so following it would carry the request to the other host.
        endpoint->response = HttpResponse::text(307, QStringLiteral("ailleurs"));
        endpoint->response.location =
            QStringLiteral("https://127.0.0.1:%1/graphql/").arg(otherHost.serverPort()).toUtf8();

        QVERIFY(!fetch().has_value());
        QCOMPARE(endpoint->received.size(), size_t(1));
        QVERIFY(!otherHost.waitForNewConnection(200));
    }

    void endpointFollowsTheConfiguredHttpsPort_data() {
        QTest::addColumn<std::optional<qint64>>("port");
        QTest::addColumn<QString>("url");
        QTest::newRow("none configured")
            << std::optional<qint64>() << QStringLiteral("https://127.0.0.1/graphql/");
        // 443 is the default port of HTTPS, so it is left out of the address, as when no port is
        // configured.
        QTest::newRow("443") << std::optional<qint64>(443)
                             << QStringLiteral("https://127.0.0.1/graphql/");
        QTest::newRow("8443") << std::optional<qint64>(8443)
                              << QStringLiteral("https://127.0.0.1:8443/graphql/");
    }

    void endpointFollowsTheConfiguredHttpsPort() {
        QFETCH(std::optional<qint64>, port);
        QFETCH(QString, url);
        AppConfig config;
        config.quorvelHttpsPort = port;
        QCOMPARE(GraphqlService::endpoint(config).toString(), url);
    }
};

QTEST_GUILESS_MAIN(TestGraphqlService)
#include "graphql_service_test.moc"
