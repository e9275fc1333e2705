/*
 * Runs UpdateService::getLatestApiReleaseInfo against a release store served by a local world
 * server. A test registers Sage versions in the simulated registry, writes a descriptor into the
 * store's folder or configures the server, then checks the release returned, the failure text or
 * the requests the server recorded. The Sage version decides which line's latest.json is asked
 * for, so it has to be registered before the call. Machine and server are built anew for every
 * test and every data row.
 */
#include "release_world.h"
#include "services/update_service.h"
#include "store_publisher.h"
#include "support/run_task.h"
#include "support/test_machine.h"
#include "support/world_server_process.h"
#include "uninstall_registry.h"

#include <QTcpServer>
#include <QTest>
#include <memory>

using test_support::failureOf;
using test_support::runTask;

class LatestReleaseTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test_support::TestMachine> machine_;
    // Declared after the machine, so it is destroyed first even where cleanup has not run.
    std::unique_ptr<test_support::WorldServerProcess> world_;

    void installSage(const std::string& version) const {
        // The version is part of the key, so calls for 10.0 and 11.0 leave two separate entries
        // and the machine then has two Sage lines.
        sim::UninstallRegistry(machine_->root())
            .set(sim::RegistryView::Wow6432, "{Sage100-" + version + "}",
                 {{"DisplayName", "Sage 100 Gestion Commerciale"}, {"DisplayVersion", version}});
    }

    std::filesystem::path descriptorFile(int sageMajor) const {
        // The folders mirror the address: for 11 the file is releases/api/11/latest.json under the
        // store, served as /releases/api/11/latest.json.
        return sim::releaseStoreFolder(machine_->root()) / "releases" / "api" /
               std::to_string(sageMajor) / "latest.json";
    }

private slots:
    void init() {
        machine_ = std::make_unique<test_support::TestMachine>();
        // The server is given the machine's root, so the machine has to exist first; cleanup takes
        // them down in the opposite order.
        world_ = std::make_unique<test_support::WorldServerProcess>(machine_->root());
    }

    void cleanup() {
        world_.reset();
        machine_.reset();
    }

    void readsTheDescriptorOfTheInstalledSageLine() {
        installSage("11.00");
        // The returned descriptor serves as the reference below, so the size and hash of the
        // archive need not be written into the test.
        const nlohmann::ordered_json published = sim::publishApiRelease(
            sim::releaseStoreFolder(machine_->root()), world_->baseUrl().toStdString(), 11, "1.4.0",
            sim::apiReleaseFiles("stand-in program", 11, "1.4.0"),
            sim::WorldSigningKey::ensure(sim::worldFolder(machine_->root())));

        const std::optional<ReleaseInfo> release =
            runTask(UpdateService::getLatestApiReleaseInfo());

        // Without this check the lines below would dereference an empty optional.
        QVERIFY(release);
        QCOMPARE(release->version, QStringLiteral("1.4.0"));
        QCOMPARE(release->downloadUrl,
                 world_->baseUrl() +
                     QStringLiteral("/releases/api/11/quorvel-api-sage11-1.4.0.zip"));
        QCOMPARE(release->size, published["size"].get<qint64>());
        QCOMPARE(release->sha256, std::optional(QString::fromStdString(published["sha256"])));
        // One request in all: reading the release information fetches neither the signature nor
        // the archive.
        QCOMPARE(world_->requests().size(), std::size_t(1));
        QCOMPARE(world_->requests().front()["path"].get<std::string>(),
                 std::string("/releases/api/11/latest.json"));
    }

    void takesARedirectForAStatusOtherThan200() {
        installSage("11.00");
        // A bare TCP listener is enough for the redirect's target: following the redirect would
        // open a connection, which shows before any TLS exchange.
        QTcpServer otherHost;
        QVERIFY(otherHost.listen(QHostAddress::LocalHost, 0));
        world_->configure({{"redirects",
                            {{"/releases/api/11/latest.json",
                              {{"status", 302},
                               {"location", QStringLiteral("https://127.0.0.1:%1/latest.json")
                                                .arg(otherHost.serverPort())
                                                .toStdString()}}}}}});

        QCOMPARE(failureOf(UpdateService::getLatestApiReleaseInfo()),
                 QStringLiteral("Exception: Erreur lors du chargement du latest.json: 302"));
        // Gives a stray connection 200 milliseconds to arrive. The 302 in the message shows that
        // the redirect was reported, and this shows that it was not followed as well.
        QVERIFY(!otherHost.waitForNewConnection(200));
    }

    void reportsAStatusOtherThan200() {
        installSage("10.0");
        QCOMPARE(failureOf(UpdateService::getLatestApiReleaseInfo()),
                 QStringLiteral("Exception: Erreur lors du chargement du latest.json: 404"));
    }

    void rejectsABrokenDescriptor_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failure");
        QTest::newRow("not JSON") << QByteArray("<html>maintenance</html>")
                                  << QStringLiteral("Exception: JSON invalide");
        QTest::newRow("not an object")
            << QByteArray("[]")
            << QStringLiteral("Exception: latest.json refusé: un objet JSON est attendu");
        // Kind, line and a distant expiry are all acceptable, so a row that starts with this text
        // gets past those checks and fails on what follows. The trailing comma lets the row append
        // its own keys.
        const QByteArray identity =
            QByteArrayLiteral("\"kind\": \"quorvel-api-release\", \"sageLine\": 11, \"expires\": "
                              "\"2100-01-01T00:00:00Z\", ");
        QTest::newRow("a key missing")
            << "{" + identity +
                   "\"version\": \"1.4.0\", \"filename\": \"a.zip\", \"downloadUrl\": "
                   "\"https://x/a.zip\", \"size\": 10}"
            << QStringLiteral(
                   "Exception: Descripteur de version invalide: clé « lastModified » absente");
        // The version, the file name and the Sage line are missing too, yet the expected message
        // is about the expiry: its form is checked before those keys are.
        QTest::newRow("expiry without its time zone")
            << QByteArray(
                   "{\"kind\": \"quorvel-api-release\", \"expires\": \"2100-01-01T00:00:00\"}")
            << QStringLiteral("Exception: latest.json refusé: « expires » doit être une date ISO "
                              "8601 avec son fuseau");
        // Every other key is present, so the missing sageLine is the one thing left to refuse.
        QTest::newRow("no Sage line")
            << QByteArray("{\"kind\": \"quorvel-api-release\", \"expires\": "
                          "\"2100-01-01T00:00:00Z\", \"version\": \"1.4.0\", \"filename\": "
                          "\"a.zip\", \"downloadUrl\": \"https://x/a.zip\", \"size\": 10, "
                          "\"lastModified\": \"2025-01-31T10:20:00Z\"}")
            << QStringLiteral("Exception: latest.json refusé: il ne dit pas pour quelle version "
                              "de Sage il vaut");
    }

    void rejectsABrokenDescriptor() {
        QFETCH(QByteArray, body);
        QFETCH(QString, failure);
        installSage("11.00");
        // The body is written as it stands and without a signature, since these refusals come from
        // the descriptor's content alone.
        sim::writeFileAtomically(descriptorFile(11), body.toStdString());
        const QString actual = failureOf(UpdateService::getLatestApiReleaseInfo());
        // Only the beginning is compared, which leaves room for details after it, such as those of
        // the JSON parser.
        QVERIFY2(actual.startsWith(failure), qPrintable(actual));
    }

    // What the dashboard is offered already says when the store serves an
    // old, misplaced or stale signed descriptor (the update checks again
    // against the signature).
    void refusesADescriptorThatIsNotTheLinesCurrentOne_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("failure");
        // The expected text stops just before the date, which changes from run to run.
        QTest::newRow("expired")
            << QStringLiteral("expired")
            << QStringLiteral("Exception: Le magasin de versions n'est pas à jour: latest.json a "
                              "expiré le");
        QTest::newRow("another line's descriptor")
            << QStringLiteral("other line")
            << QStringLiteral("Exception: latest.json refusé: ce fichier signé est celui de la "
                              "version pour Sage 10");
        QTest::newRow("signed before it said what it is")
            << QStringLiteral("older format")
            << QStringLiteral("Exception: Le magasin de versions n'est pas à jour: latest.json est "
                              "signé dans un format antérieur");
    }

    void refusesADescriptorThatIsNotTheLinesCurrentOne() {
        QFETCH(QString, fault);
        QFETCH(QString, failure);
        installSage("11.00");
        // The same key publishes the release and signs the altered descriptor further down.
        const sim::WorldSigningKey key =
            sim::WorldSigningKey::ensure(sim::worldFolder(machine_->root()));
        const int line = fault == QStringLiteral("other line") ? 10 : 11;
        // A negative offset puts the expiry in the past; the other faults keep the default expiry,
        // so only their own defect can be reported.
        const std::string expires =
            fault == QStringLiteral("expired") ? sim::expiryIn(-60) : sim::defaultExpiry();
        nlohmann::ordered_json descriptor = sim::publishApiRelease(
            sim::releaseStoreFolder(machine_->root()), world_->baseUrl().toStdString(), line,
            "1.4.0", sim::apiReleaseFiles("stand-in program", line, "1.4.0"), key, expires);
        // Removing these three keys leaves a descriptor that no longer says what it is, which line
        // it serves or how long it holds.
        if (fault == QStringLiteral("older format")) {
            descriptor.erase("kind");
            descriptor.erase("sageLine");
            descriptor.erase("expires");
        }
        sim::writeFileAtomically(descriptorFile(11), descriptor.dump(2));
        // Signing comes last so that the signature covers the bytes just written. Signed before
        // the rewrite, it would belong to other content.
        sim::signStoreFile(descriptorFile(11), key);

        const QString actual = failureOf(UpdateService::getLatestApiReleaseInfo());

        QVERIFY2(actual.startsWith(failure), qPrintable(actual));
    }

    void asksNothingUnlessExactlyOneSageLine_data() {
        QTest::addColumn<QStringList>("sageVersions");
        // An empty list makes the loop in the test register nothing.
        QTest::newRow("no Sage") << QStringList();
        QTest::newRow("two lines") << QStringList{QStringLiteral("10.0"), QStringLiteral("11.0")};
    }

    void asksNothingUnlessExactlyOneSageLine() {
        QFETCH(QStringList, sageVersions);
        for (const QString& version : sageVersions) {
            installSage(version.toStdString());
        }
        // Finding no single line is not a failure: the task ends normally with an empty optional.
        QCOMPARE(runTask(UpdateService::getLatestApiReleaseInfo()).has_value(), false);
        // The choice is made from the registry alone, before any request goes out.
        QVERIFY(world_->requests().empty());
    }

    void reportsAStoreThatDoesNotAnswer() {
        installSage("11.00");
        // The server has started and announced its address by now, so stopping it leaves an
        // address where nobody answers.
        world_->stop();
        // Only the presence of a message is required, as its wording is not fixed here.
        QVERIFY(!failureOf(UpdateService::getLatestApiReleaseInfo()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(LatestReleaseTest)
#include "latest_release_test.moc"
