// Every small answer of the outside world is read within a size limit of its
// kind and a transfer time limit, each refusal with its French message.
#include "http_server.h"
#include "providers/auth_provider.h"
#include "services/release/self_update_service.h"
#include "services/s3_release_service.h"
#include "services/windows_program.h"
#include "support/installed_clock.h"
#include "support/manual_clock.h"
#include "support/run_task.h"
#include "support/test_machine.h"
#include "uninstall_registry.h"
#include "widgets/public_ip_tile_state.h"
#include "world.h"
#include "world_authority.h"

#include <QTimer>
#include <QtTest>
#include <memory>

using namespace std::chrono_literals;
using test_support::failureOf;
using test_support::runTask;

namespace {

// The outside world on loopback HTTPS under the simulated world's authority:
// every path answers a small valid body, except the one the test breaks,
// which answers too much or nothing at all.
class OutsideWorld {
public:
    // The handler captures this, so the object has to stay where it was built. Members are built
    // in declaration order, which gives the server a finished world_ to work with.
    explicit OutsideWorld(const test_support::TestMachine& machine)
        : world_(machine.root().folder() / "world"),
          server_([this](const HttpRequest& request) { return answer(request); }) {
        // The authority is created first because the server's configuration is taken from it on
        // the next line.
        world_authority::ensureCreated(world_);
        // Port 0 lets the system pick a free port, so parallel runs do not collide. The returned
        // number is the port in use, and 0 means that listening failed.
        const quint16 port = server_.listen(0, world_authority::serverConfiguration(world_));
        if (port == 0) {
            throw std::runtime_error("the outside world cannot listen");
        }
        // The address can be announced only now, as it contains the port just obtained. Operations
        // that take no address depend on this step.
        world_.announce(QStringLiteral("https://127.0.0.1:%1").arg(port));
        baseUrl_ = QStringLiteral("https://127.0.0.1:%1").arg(port);
    }

    const QString& baseUrl() const { return baseUrl_; }

    // Compared with the whole request path, so breaking a signature leaves the file it signs
    // answering normally. Set it before the operation starts.
    QString brokenPath;
    // A positive value makes the broken path answer with that many bytes; zero makes it stay
    // silent.
    qint64 oversizedBytes = 0;
    // Called when the broken path is asked for and answers nothing.
    std::function<void()> whenStalled;

private:
    HttpResponse answer(const HttpRequest& request) {
        if (request.path != brokenPath) {
            return HttpResponse::json(200, {{"ok", true}});
        }
        if (oversizedBytes > 0) {
            // The status is 200 and the body is only spaces, so the size is what sets this answer
            // apart from an ordinary success.
            return {200, "application/json", QByteArray(oversizedBytes, ' '), {}};
        }
        // The zero timer puts the callback off until control is back in the event loop, so the
        // response is handed over before the clock moves. whenStalled must be set by then, because
        // calling an empty std::function throws.
        QTimer::singleShot(0, whenStalled);
        // An hour is far beyond the 30 and 15 second limits under test.
        return {200, "application/json", "{}", std::chrono::hours(1)};
    }

    World world_;
    HttpServer server_;
    QString baseUrl_;
};

} // namespace

class AnswerLimitsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test_support::TestMachine> machine_;

    // What the manager says when the answer at the path is broken, asked for
    // through the operation that reads it.
    QString failureOf(const QString& operation, const OutsideWorld& world) const {
        if (operation == QLatin1String("descriptor")) {
            // The member function hides the helper of the same name brought in by the using
            // declaration, hence the full name here and below.
            return test_support::failureOf(S3ReleaseService::getLatestApiRelease());
        }
        if (operation == QLatin1String("installer")) {
            return test_support::failureOf(WindowsProgram::installObjetsMetiersInteractive(11));
        }
        if (operation == QLatin1String("index")) {
            // This operation is handed its full address, while the others are called without one.
            return test_support::failureOf(self_update_service::fetchIndex(
                QUrl(world.baseUrl() + QStringLiteral("/releases/manager/app/app-archive.json"))));
        }
        if (operation == QLatin1String("sign-in")) {
            AuthProvider provider;
            runTask(provider.login(QStringLiteral("jdupont"), QStringLiteral("Mot-de-passe-1")));
            // A failed sign-in is read from the provider after the task has ended. If there is no
            // error the result is an empty string, which contains no expected message, so the row
            // fails.
            return provider.error().value_or(QString());
        }
        // The public IP is the fall-through case: an operation name that matches none of the
        // above, even a misspelt one, ends up here.
        PublicIpTileState tile;
        runTask(tile.fetchPublicIp());
        return tile.errorMessage().value_or(QString());
    }

private slots:
    void init() {
        machine_ = std::make_unique<test_support::TestMachine>();
        // Sage 11.00 is registered for each row, which fits the 11 in the descriptor's path and in
        // the installer call. Qt Test calls init before every row, so no row sees what another
        // left behind.
        sim::UninstallRegistry(machine_->root())
            .set(sim::RegistryView::Wow6432, "{Sage100-11.00}",
                 {{"DisplayName", "Sage 100 Gestion Commerciale"}, {"DisplayVersion", "11.00"}});
    }

    // The test's OutsideWorld is a local variable and is gone by now, so the machine whose folder
    // it used can go too.
    void cleanup() { machine_.reset(); }

    void answersPastTheirLimitsAreRefused_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("oversized");
        QTest::addColumn<QString>("failure");
        // This ending belongs to the descriptor, installer and index messages; the sign-in and
        // public IP rows are written without it.
        const QString nothingChanged = QStringLiteral("; rien n'a été modifié");
        const QString descriptor = QStringLiteral("/releases/api/11/latest.json");
        const QString manifest = QStringLiteral("/objets100c/manifest.json");
        const QString index = QStringLiteral("/releases/manager/app/app-archive.json");
        // The oversized rows send one byte more than the limit, here 65537 bytes against 64 KiB,
        // so a limit set even one byte too high is noticed. Rows with 0 test the time limit
        // instead.
        QTest::newRow("descriptor too large")
            << "descriptor" << descriptor << qint64(64 * 1024 + 1)
            << QStringLiteral("Lecture de latest.json interrompue: la réponse dépasse la taille "
                              "permise (64 Kio)") +
                   nothingChanged;
        QTest::newRow("descriptor too late")
            << "descriptor" << descriptor << qint64(0)
            << QStringLiteral("Lecture de latest.json interrompue: pas de réponse complète en 30 "
                              "secondes") +
                   nothingChanged;
        QTest::newRow("installers' manifest too large")
            << "installer" << manifest << qint64(64 * 1024 + 1)
            << QStringLiteral("Lecture de objets100c/manifest.json interrompue: la réponse dépasse "
                              "la taille permise (64 Kio)") +
                   nothingChanged;
        QTest::newRow("installers' manifest too late")
            << "installer" << manifest << qint64(0)
            << QStringLiteral("Lecture de objets100c/manifest.json interrompue: pas de réponse "
                              "complète en 30 secondes") +
                   nothingChanged;
        // The manifest itself gets its small normal answer here, so the refusal has to come from
        // the signature's own, smaller limit: 4097 bytes against 4 KiB.
        QTest::newRow("signature too large")
            << "installer" << manifest + QStringLiteral(".sig") << qint64(4 * 1024 + 1)
            << QStringLiteral("Lecture de la signature de objets100c/manifest.json interrompue: la "
                              "réponse dépasse la taille permise (4 Kio)") +
                   nothingChanged;
        // The index has the largest limit of the table: 1048577 bytes are sent against 1 MiB.
        QTest::newRow("manager's index too large")
            << "index" << index << qint64(1024 * 1024 + 1)
            << QStringLiteral("Lecture de app-archive.json interrompue: la réponse dépasse la "
                              "taille permise (1 Mio)") +
                   nothingChanged;
        QTest::newRow("manager's index signature too late")
            << "index" << index + QStringLiteral(".sig") << qint64(0)
            << QStringLiteral("Lecture de la signature de app-archive.json interrompue: pas de "
                              "réponse complète en 30 secondes") +
                   nothingChanged;
        QTest::newRow("sign-in too large")
            << "sign-in" << QStringLiteral("/index.php") << qint64(64 * 1024 + 1)
            << QStringLiteral("Exception: Connexion interrompue: la réponse dépasse la taille "
                              "permise (64 Kio)");
        QTest::newRow("sign-in too late")
            << "sign-in" << QStringLiteral("/index.php") << qint64(0)
            << QStringLiteral("Exception: Connexion interrompue: pas de réponse complète en 30 "
                              "secondes");
        QTest::newRow("public IP too large")
            << "public IP" << QStringLiteral("/ip") << qint64(4 * 1024 + 1)
            << QStringLiteral("Impossible de récupérer l'IP publique: la réponse dépasse la taille "
                              "permise (4 Kio)");
        // The public IP has 15 seconds where the other late rows have 30; the single leap of one
        // minute passes both.
        QTest::newRow("public IP too late")
            << "public IP" << QStringLiteral("/ip") << qint64(0)
            << QStringLiteral(
                   "Impossible de récupérer l'IP publique: pas de réponse complète en 15 "
                   "secondes");
    }

    void answersPastTheirLimitsAreRefused() {
        QFETCH(QString, operation);
        QFETCH(QString, path);
        QFETCH(qint64, oversized);
        QFETCH(QString, failure);
        // Declared before the world because whenStalled keeps a reference to it, and locals are
        // destroyed in reverse order.
        test_support::InstalledClock<test_support::ManualClock> clock;
        OutsideWorld world(*machine_);
        world.brokenPath = path;
        world.oversizedBytes = oversized;
        // A minute passes while the service keeps silent.
        world.whenStalled = [&clock] { clock->advance(1min); };

        const QString said = failureOf(operation, world);

        // The expected text may stand anywhere in the message, and the full message is printed
        // when it is not found.
        QVERIFY2(said.contains(failure), qPrintable(said));
    }
};

QTEST_GUILESS_MAIN(AnswerLimitsTest)
#include "answer_limits_test.moc"
