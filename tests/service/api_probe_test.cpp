// Whether the API answers, as the dashboard asks it at each tick: against
// real local servers on loopback, over TLS with a certificate this build does
// not trust, answering or refusing or holding the connection, on a clock that
// the test moves.
#include "http_server.h"
#include "services/windows_service.h"
#include "support/installed_clock.h"
#include "support/manual_clock.h"
#include "support/run_task.h"
#include "support/settle.h"
#include "world.h"
#include "world_authority.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;
using test_support::InstalledClock;
using test_support::ManualClock;
using test_support::settle;

namespace {

constexpr auto limit = 1500ms;

QCoro::Task<> probe(quint16 port, std::optional<bool>& answered) {
    answered = co_await WindowsServiceManager::isApiAnswering(port, limit);
}

} // namespace

class ApiProbeTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;
    QSslConfiguration tls_;

private slots:
    void initTestCase() {
        const World world(std::filesystem::path(folder_.path().toStdString()) / "world");
        world_authority::ensureCreated(world);
        tls_ = world_authority::serverConfiguration(world);
    }

    // Any status is an answer; the certificate, which nothing here trusts,
    // plays no part. Nothing secret goes with the request.
    void anAnswerOfAnyStatusMeansServing_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("200") << 200;
        QTest::newRow("404") << 404;
        QTest::newRow("500") << 500;
    }
    void anAnswerOfAnyStatusMeansServing() {
        QFETCH(int, status);
        InstalledClock<ManualClock> clock;
        std::vector<HttpRequest> received;
        HttpServer server([&](const HttpRequest& request) {
            received.push_back(request);
            return HttpResponse::text(status, QStringLiteral("réponse"));
        });
        const quint16 port = server.listen(0, tls_);
        QVERIFY(port != 0);

        QVERIFY(test_support::runTask(WindowsServiceManager::isApiAnswering(port, limit)));

        QCOMPARE(received.size(), std::size_t(1));
        const HttpRequest& request = received[0];
        QVERIFY(request.isSecure);
        QCOMPARE(request.method, QByteArray("HEAD"));
        for (const QByteArray& name : request.headers.keys()) {
            QVERIFY2(!name.contains("key") && name != "authorization" && name != "cookie",
                     name.constData());
        }
    }

    void aSilentConnectionIsNoAnswerOnceTheLimitHasPassed() {
        InstalledClock<ManualClock> clock;
        int received = 0;
        HttpServer server([&](const HttpRequest&) {
            ++received;
            HttpResponse silence;
            silence.delay = 24h;
            return silence;
        });
        const quint16 port = server.listen(0, tls_);
        std::optional<bool> answered;
        auto probing = probe(port, answered);
        QVERIFY(settle([&] { return received == 1; }));

        clock->advance(limit - 1ms);
        QTest::qWait(50);
        QVERIFY(!answered);
        clock->advance(1ms);

        QVERIFY(settle([&] { return answered.has_value(); }));
        QVERIFY(!*answered);
    }

    void aRefusedOrForeignConnectionIsNoAnswer_data() {
        QTest::addColumn<bool>("listening");
        QTest::newRow("nothing listens") << false;
        QTest::newRow("plain HTTP on the HTTPS port") << true;
    }
    void aRefusedOrForeignConnectionIsNoAnswer() {
        QFETCH(bool, listening);
        InstalledClock<ManualClock> clock;
        HttpServer server([](const HttpRequest&) { return HttpResponse::text(200, {}); });
        QTcpServer probeForAFreePort;
        QVERIFY(probeForAFreePort.listen(QHostAddress::LocalHost));
        quint16 port = probeForAFreePort.serverPort();
        probeForAFreePort.close();
        if (listening) {
            port = server.listen(port);
            QVERIFY(port != 0);
        }
        std::optional<bool> answered;

        auto probing = probe(port, answered);
        QTest::qWait(200);
        clock->advance(limit);

        QVERIFY(settle([&] { return answered.has_value(); }));
        QVERIFY(!*answered);
    }
};

QTEST_GUILESS_MAIN(ApiProbeTest)
#include "api_probe_test.moc"
