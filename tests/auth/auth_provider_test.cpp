#include "platform/platform.h"
#include "providers/auth_provider.h"
#include "providers/token_expiry.h"
#include "services/config_service.h"
#include "support/auth_fixtures.h"
#include "support/run_task.h"
#include "support/test_machine.h"
#include "support/world_server_process.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>
#include <memory>

using namespace test_support;

namespace {

const QString signInQuery = QStringLiteral("rest_route=%2Fjwt-auth%2Fv1%2Ftoken");

AppConfig storedConfig() {
    return runTask(ConfigService::getAppConfigData());
}

void store(const AppConfig& config) {
    runTask(ConfigService::saveConfig(config));
}

// A record signed in as Jean Dupont, with a configuration beside the account.
AppConfig signedInRecord(const QString& token) {
    AppConfig config;
    config.serverName = QStringLiteral("SRV-SQL\\SAGE");
    config.userId = 42;
    config.userIdentifier = QStringLiteral("jdupont");
    config.userMail = QStringLiteral("jean.dupont@exemple.fr");
    config.userPassword = QStringLiteral("Mot-de-passe-1");
    config.userToken = token;
    return config;
}

QString errorOf(const AuthProvider& provider) {
    return provider.error().value_or(QStringLiteral("<aucune>"));
}

const QString noError = QStringLiteral("<aucune>");

const QString cannotOpen =
    QStringLiteral("L'entrée « config_data » du stockage sécurisé ne peut pas être ouverte");

int signInRequests(const WorldServerProcess& world) {
    int count = 0;
    for (const nlohmann::json& request : world.requests()) {
        if (request["path"] == "/index.php") {
            ++count;
        }
    }
    return count;
}

// The state at each signal, to check what observers see and when.
struct Observation {
    bool isAuthenticated;
    bool isInitialized;
    bool isLoading;
    std::optional<QString> error;
};

class Observer {
public:
    explicit Observer(const AuthProvider& provider) {
        QObject::connect(&provider, &AuthProvider::changed, &context_, [this, &provider] {
            seen.push_back({provider.isAuthenticated(), provider.isInitialized(),
                            provider.isLoading(), provider.error()});
        });
    }
    std::vector<Observation> seen;

private:
    QObject context_;
};

} // namespace

class TestAuthProvider : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestMachine> machine;
    std::unique_ptr<WorldServerProcess> world;

    QDateTime now() { return machine->clock().now(); }

    QString entryPath() const {
        return QString::fromStdString(
            (machine->root().userFolder() / "store" / "config_data.entry").string());
    }

    // A folder where the entry belongs cannot be opened as a file, even by
    // root: it stands for an entry that is locked or refused.
    void blockEntry() const { QVERIFY(QDir().mkpath(entryPath())); }

    QStringList setAsideEntries() const {
        return QFileInfo(entryPath())
            .dir()
            .entryList({QStringLiteral("config_data.entry.illisible-*")});
    }

    void waitForStartUp(const AuthProvider& provider) {
        QTRY_VERIFY_WITH_TIMEOUT(provider.isInitialized(), 30000);
    }

private slots:
    void init() {
        machine = std::make_unique<TestMachine>();
        world = std::make_unique<WorldServerProcess>(machine->root());
        addJeanDupont(machine->root());
    }

    void cleanup() {
        world.reset();
        machine.reset();
    }

    void startUpWithoutRenewal_data() {
        QTest::addColumn<bool>("hasRecord");
        QTest::addColumn<bool>("hasUser");
        QTest::addColumn<bool>("hasValidToken");
        QTest::addColumn<bool>("hasCredentials");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("empty store") << false << false << false << false << false;
        QTest::newRow("record without token nor user") << true << false << false << true << false;
        QTest::newRow("record without token, user set") << true << true << false << true << true;
        QTest::newRow("token valid for an hour") << true << true << true << true << true;
        QTest::newRow("token valid, no stored credentials")
            << true << true << true << false << true;
    }

    void startUpWithoutRenewal() {
        QFETCH(bool, hasRecord);
        QFETCH(bool, hasUser);
        QFETCH(bool, hasValidToken);
        QFETCH(bool, hasCredentials);
        QFETCH(bool, signedIn);
        if (hasRecord) {
            AppConfig config = signedInRecord(tokenExpiringAt(now().addSecs(3600)));
            if (!hasUser) {
                config.userId.reset();
            }
            if (!hasValidToken) {
                config.userToken.reset();
            }
            if (!hasCredentials) {
                config.userIdentifier.reset();
                config.userPassword.reset();
            }
            store(config);
        }

        AuthProvider provider;
        Observer observer(provider);
        waitForStartUp(provider);

        QCOMPARE(signInRequests(*world), 0);
        QCOMPARE(provider.isAuthenticated(), signedIn);
        QCOMPARE(errorOf(provider), noError);
        QCOMPARE(observer.seen.size(), size_t(1));
        QVERIFY(observer.seen[0].isInitialized);
        QVERIFY(!observer.seen[0].isLoading);
    }

    void startUpRenewsAnExpiredTokenWithTheStoredCredentials() {
        const QString expired = tokenExpiringAt(now().addSecs(-1));
        store(signedInRecord(expired));

        AuthProvider provider;
        Observer observer(provider);
        QVERIFY(!provider.isInitialized());
        waitForStartUp(provider);

        const auto requests = world->requests();
        QCOMPARE(requests.size(), size_t(1));
        QVERIFY(requests[0]["method"] == "POST");
        QCOMPARE(QString::fromStdString(requests[0]["query"].get<std::string>()), signInQuery);
        QVERIFY(provider.isAuthenticated());
        QVERIFY(!provider.isLoading());
        QCOMPARE(errorOf(provider), noError);
        const AppConfig config = storedConfig();
        QVERIFY(config.userToken != expired);
        QCOMPARE(config.serverName, signedInRecord(expired).serverName);
        // Sign-in start, sign-in end, then the end of the start-up check.
        QCOMPARE(observer.seen.size(), size_t(3));
        QVERIFY(observer.seen[0].isLoading && !observer.seen[0].isInitialized);
        QVERIFY(!observer.seen[1].isLoading && !observer.seen[1].isInitialized);
        QVERIFY(observer.seen[2].isInitialized && observer.seen[2].isAuthenticated);
    }

    void tokenExpiringExactlyNowIsNotRenewed() {
        machine->clock().setNow(QDateTime::fromSecsSinceEpoch(1'900'000'000, Qt::UTC));
        store(signedInRecord(tokenWithClaims({{"exp", 1'900'000'000.9}})));

        AuthProvider provider;
        waitForStartUp(provider);

        QCOMPARE(signInRequests(*world), 0);
        QVERIFY(provider.isAuthenticated());
    }

    void failedRenewalKeepsTheUserSignedIn() {
        AppConfig config = signedInRecord(tokenExpiringAt(now().addDays(-2)));
        config.userPassword = QStringLiteral("ancien mot de passe");
        store(config);

        AuthProvider provider;
        waitForStartUp(provider);

        QCOMPARE(signInRequests(*world), 1);
        QVERIFY(provider.isAuthenticated());
        QVERIFY(!provider.isLoading());
        QCOMPARE(errorOf(provider), QStringLiteral("Exception: Échec de l'authentification: 403"));
        QCOMPARE(storedConfig(), config);
    }

    void tokenThatCannotBeRenewed_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("withCredentials");
        QTest::addColumn<QString>("error");
        const QString undecodable =
            QStringLiteral("Le jeton de connexion enregistré est illisible et n'a pas pu être "
                           "renouvelé; reconnectez-vous.");
        const QString noCredentials =
            QStringLiteral("Le jeton de connexion enregistré n'a pas pu être renouvelé: "
                           "identifiant ou mot de passe absent; reconnectez-vous.");
        QTest::newRow("two parts")
            << QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJleHAiOjF9") << true << undecodable;
        QTest::newRow("four parts")
            << tokenExpiringAt(QDateTime::currentDateTimeUtc()) + QStringLiteral(".x") << true
            << undecodable;
        QTest::newRow("payload not base64url") << QStringLiteral("a.e$J9.c") << true << undecodable;
        QTest::newRow("payload not JSON")
            << QStringLiteral("a.bm9uIGpzb24.c") << true << undecodable;
        QTest::newRow("exp is text")
            << tokenWithClaims({{"exp", "1700000000"}}) << true << undecodable;
        QTest::newRow("no exp") << tokenWithClaims({{"iat", 1700000000}}) << true << undecodable;
        QTest::newRow("expired, no credentials")
            << tokenExpiringAt(QDateTime::fromSecsSinceEpoch(1700000000)) << false << noCredentials;
    }

    void tokenThatCannotBeRenewed() {
        QFETCH(QString, token);
        QFETCH(bool, withCredentials);
        QFETCH(QString, error);
        AppConfig config = signedInRecord(token);
        if (!withCredentials) {
            config.userPassword.reset();
        }
        store(config);

        AuthProvider provider;
        Observer observer(provider);
        waitForStartUp(provider);

        QCOMPARE(signInRequests(*world), 0);
        QVERIFY(provider.isAuthenticated());
        QVERIFY(!provider.isLoading());
        QCOMPARE(errorOf(provider), error);
        QCOMPARE(observer.seen.size(), size_t(1));
        QCOMPARE(storedConfig(), config);
    }

    void unreadableRecordIsSetAsideAndTheUserStartsSignedOut() {
        platform::store().write(ConfigService::storeKey, "{\"userId\": \"pas un nombre\"}");

        AuthProvider provider;
        waitForStartUp(provider);

        QVERIFY(!provider.isAuthenticated());
        QVERIFY(!provider.isLoading());
        QVERIFY(provider.error().has_value());
        QVERIFY2(provider.error()->startsWith(
                     QStringLiteral("La configuration enregistrée était illisible")),
                 qPrintable(*provider.error()));
        QVERIFY(!platform::store().read(ConfigService::storeKey));
        QCOMPARE(signInRequests(*world), 0);
    }

    void signInOverAnUnreadableRecordSetsItAsideAndSignsIn() {
        AuthProvider provider;
        waitForStartUp(provider);
        platform::store().write(ConfigService::storeKey, "pas du JSON");

        const AppConfig returned =
            runTask(provider.login(QStringLiteral("jdupont"), QStringLiteral("Mot-de-passe-1")));

        QCOMPARE(errorOf(provider), noError);
        QVERIFY(!provider.isLoading());
        QVERIFY(provider.isAuthenticated());
        QCOMPARE(signInRequests(*world), 1);
        QCOMPARE(returned.userId.value_or(0), qint64(42));
        QCOMPARE(storedConfig(), returned);
        QCOMPARE(setAsideEntries().size(), 1);
    }

    void storeThatCannotBeOpenedAtStartUpIsShownAndLeftAlone() {
        blockEntry();

        AuthProvider provider;
        waitForStartUp(provider);

        QVERIFY(!provider.isAuthenticated());
        QVERIFY2(errorOf(provider).startsWith(cannotOpen), qPrintable(errorOf(provider)));
        QVERIFY(QFileInfo(entryPath()).isDir());
        QVERIFY(setAsideEntries().isEmpty());
    }

    void signInOverAStoreThatCannotBeOpenedWritesNothing() {
        AuthProvider provider;
        waitForStartUp(provider);
        blockEntry();

        const AppConfig returned =
            runTask(provider.login(QStringLiteral("jdupont"), QStringLiteral("Mot-de-passe-1")));

        QVERIFY2(errorOf(provider).startsWith(cannotOpen), qPrintable(errorOf(provider)));
        QVERIFY(!provider.isAuthenticated());
        QVERIFY(!provider.isLoading());
        QCOMPARE(returned, AppConfig());
        QCOMPARE(signInRequests(*world), 0);
        QVERIFY(QFileInfo(entryPath()).isDir());
        QVERIFY(setAsideEntries().isEmpty());
    }

    void signInStoresTheAccountUnderItsNicename() {
        AppConfig config;
        config.serverName = QStringLiteral("SRV-SQL");
        store(config);
        AuthProvider provider;
        waitForStartUp(provider);
        Observer observer(provider);

        const AppConfig returned = runTask(provider.login(QStringLiteral("jean.dupont@exemple.fr"),
                                                          QStringLiteral("Mot-de-passe-1")));

        QVERIFY(provider.isAuthenticated());
        QCOMPARE(errorOf(provider), noError);
        const AppConfig stored = storedConfig();
        QCOMPARE(stored, returned);
        QCOMPARE(stored.userId.value_or(0), qint64(42));
        QCOMPARE(stored.userIdentifier.value_or(QString()), QStringLiteral("jdupont"));
        QCOMPARE(stored.userMail.value_or(QString()), QStringLiteral("jean.dupont@exemple.fr"));
        QCOMPARE(stored.userPassword.value_or(QString()), QStringLiteral("Mot-de-passe-1"));
        QCOMPARE(stored.serverName.value_or(QString()), QStringLiteral("SRV-SQL"));
        QCOMPARE(token_expiry::hasExpired(*stored.userToken, QDateTime::currentDateTimeUtc()),
                 std::optional<bool>(false));
        QCOMPARE(observer.seen.size(), size_t(2));
        QVERIFY(observer.seen[0].isLoading && !observer.seen[0].isAuthenticated);
        QVERIFY(!observer.seen[1].isLoading && observer.seen[1].isAuthenticated);
    }

    void refusedSignIn_data() {
        QTest::addColumn<bool>("withDisplayName");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("error");
        QTest::newRow("wrong password")
            << true << QStringLiteral("faux")
            << QStringLiteral("Exception: Échec de l'authentification: 403");
        QTest::newRow("answer without user_display_name")
            << false << QStringLiteral("Mot-de-passe-1")
            << QStringLiteral("Exception: Réponse d'authentification invalide: « user_display_name "
                              "» absent ou invalide");
    }

    void refusedSignIn() {
        QFETCH(bool, withDisplayName);
        QFETCH(QString, password);
        QFETCH(QString, error);
        addJeanDupont(machine->root(), withDisplayName);
        AuthProvider provider;
        waitForStartUp(provider);
        Observer observer(provider);

        const AppConfig returned = runTask(provider.login(QStringLiteral("jdupont"), password));

        QCOMPARE(errorOf(provider), error);
        QVERIFY(!provider.isAuthenticated());
        QVERIFY(!provider.isLoading());
        QCOMPARE(returned, AppConfig());
        QVERIFY(!platform::store().read(ConfigService::storeKey));
        QCOMPARE(observer.seen.size(), size_t(2));
    }

    // The password is never sent on to where a redirect points.
    void signInDoesNotFollowARedirect_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("307") << 307;
        QTest::newRow("308") << 308;
    }

    void signInDoesNotFollowARedirect() {
        QFETCH(int, status);
        QTcpServer otherHost;
        QVERIFY(otherHost.listen(QHostAddress::LocalHost, 0));
        world->configure({{"redirects",
                           {{"/index.php",
                             {{"status", status},
                              {"location", QStringLiteral("https://127.0.0.1:%1/index.php")
                                               .arg(otherHost.serverPort())
                                               .toStdString()}}}}}});
        AuthProvider provider;
        waitForStartUp(provider);

        runTask(provider.login(QStringLiteral("jdupont"), QStringLiteral("Mot-de-passe-1")));

        QCOMPARE(errorOf(provider),
                 QStringLiteral("Exception: Échec de l'authentification: %1").arg(status));
        QVERIFY(!provider.isAuthenticated());
        QVERIFY(!otherHost.waitForNewConnection(200));
    }

    void newSignInClearsTheEarlierError() {
        AuthProvider provider;
        waitForStartUp(provider);
        runTask(provider.login(QStringLiteral("jdupont"), QStringLiteral("faux")));
        Observer observer(provider);

        runTask(provider.login(QStringLiteral("jdupont"), QStringLiteral("Mot-de-passe-1")));

        QVERIFY(!observer.seen[0].error);
        QCOMPARE(errorOf(provider), noError);
        QVERIFY(provider.isAuthenticated());
    }

    void transportFailureGivesTheClientsDescription() {
        world->stop();
        AuthProvider provider;
        waitForStartUp(provider);

        runTask(provider.login(QStringLiteral("jdupont"), QStringLiteral("Mot-de-passe-1")));

        QVERIFY(provider.error().has_value());
        QVERIFY2(provider.error()->contains(QStringLiteral("refused")),
                 qPrintable(*provider.error()));
        QVERIFY(!provider.isLoading());
        QVERIFY(!provider.isAuthenticated());
    }

    void certificateOutsideTheWorldAuthorityIsRefused() {
        // Without the world's authority the server's certificate is unknown:
        // validation is on, so the sign-in fails before any answer is read.
        QFile::remove(QString::fromStdString(
            (machine->root().folder() / "world" / "tls" / "ca.pem").string()));
        AuthProvider provider;
        waitForStartUp(provider);

        runTask(provider.login(QStringLiteral("jdupont"), QStringLiteral("Mot-de-passe-1")));

        QVERIFY(provider.error().has_value());
        QVERIFY(!provider.error()->startsWith(QStringLiteral("Exception:")));
        QVERIFY(!provider.isAuthenticated());
        QCOMPARE(signInRequests(*world), 0);
    }

    void failedSignOutReachesTheCallerAndKeepsTheUserSignedIn() {
        store(signedInRecord(tokenExpiringAt(now().addDays(1))));
        AuthProvider provider;
        waitForStartUp(provider);
        platform::store().write(ConfigService::storeKey, "pas du JSON");
        Observer observer(provider);

        QVERIFY(!failureOf(provider.logout()).isEmpty());

        QVERIFY(provider.isAuthenticated());
        QCOMPARE(observer.seen.size(), size_t(0));
    }

    void signOutKeepsTheConfigurationAndTheError() {
        AppConfig config = signedInRecord(tokenExpiringAt(now().addDays(-1)));
        config.userPassword = QStringLiteral("ancien mot de passe");
        store(config);
        AuthProvider provider;
        waitForStartUp(provider);
        Observer observer(provider);

        runTask(provider.logout());

        QVERIFY(!provider.isAuthenticated());
        QCOMPARE(errorOf(provider), QStringLiteral("Exception: Échec de l'authentification: 403"));
        QCOMPARE(observer.seen.size(), size_t(1));
        AppConfig expected = config;
        expected.userId.reset();
        expected.userIdentifier.reset();
        expected.userMail.reset();
        expected.userPassword.reset();
        expected.userToken.reset();
        QCOMPARE(storedConfig(), expected);
    }
};

QTEST_GUILESS_MAIN(TestAuthProvider)
#include "auth_provider_test.moc"
