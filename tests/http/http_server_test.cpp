/*
 * Runs HttpServer over real loopback sockets, plain and over TLS, and checks both what its handler
 * receives and the bytes that come back. init() makes a new server for each test; its handler
 * records the request in received and then calls answer, which a test may replace before its
 * client sends. The client sockets need the event loop, so answers arrive while a QTRY macro or
 * qWait() runs it. The certificates are made once in initTestCase() and shared by the TLS rows.
 */
#include "http_server.h"
#include "world.h"
#include "world_authority.h"

#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace std::chrono_literals;

namespace {

// A raw client socket that keeps every byte the server writes.
class Client {
public:
    // Plain when there is no authority to trust, TLS otherwise.
    Client(quint16 port, const std::optional<QSslCertificate>& authority) {
        // The lambda holds this, so a Client must stay where it was made; its QSslSocket member
        // already rules out copying and moving.
        QObject::connect(&socket_, &QSslSocket::readyRead, &socket_,
                         [this] { answer += socket_.readAll(); });
        if (!authority) {
            socket_.connectToHost(QHostAddress::LocalHost, port);
            return;
        }
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // This replaces the system's authorities, so the handshake succeeds only with a
        // certificate issued under the given one.
        tls.setCaCertificates({*authority});
        socket_.setSslConfiguration(tls);
        // The host given here is also the name checked against the certificate, which therefore
        // has to be valid for 127.0.0.1.
        socket_.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    }

    // May be called right after construction: the socket queues the bytes until it is connected
    // and, over TLS, until the handshake is done.
    void send(const QByteArray& request) { socket_.write(request); }
    // Also true after a failed connection or handshake, so the tests that wait for it look at the
    // answer as well.
    bool closed() const { return socket_.state() == QAbstractSocket::UnconnectedState; }
    // abort() drops the connection at once and discards unsent data, unlike an orderly disconnect.
    void leave() { socket_.abort(); }

    QByteArray answer;

private:
    QSslSocket socket_;
};

// The request has no Connection header, so it is the server's own choice to close after the
// answer.
QByteArray get(const QByteArray& path) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

} // namespace

class HttpServerTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir folder;
    std::optional<QSslCertificate> authority;
    QSslConfiguration tls;
    std::unique_ptr<HttpServer> server;
    quint16 port = 0;
    std::vector<HttpRequest> received;
    std::function<HttpResponse(const HttpRequest&)> answer;

    // Listens plain or over TLS as the current row says, and gives a client of the same kind.
    std::unique_ptr<Client> clientOfThisRow() {
        // Reads the current row of the calling test, so a test without a "secure" column cannot
        // use this helper.
        QFETCH(bool, secure);
        // Port 0 asks the system for a free port. listen() returns the port it got, or 0 when it
        // failed.
        port = secure ? server->listen(0, tls) : server->listen(0);
        if (port == 0) {
            // QVERIFY returns without a value, which a function with a result cannot do, so the
            // failure is thrown.
            throw std::runtime_error(server->errorString().toStdString());
        }
        return std::make_unique<Client>(port, secure ? authority : std::nullopt);
    }

    void addRowsPlainAndTls() {
        QTest::addColumn<bool>("secure");
        QTest::newRow("plain") << false;
        QTest::newRow("TLS") << true;
    }

private slots:
    void initTestCase() {
        const World world(std::filesystem::path(folder.path().toStdString()) / "world");
        // The authority's files must exist before the configuration is built from them and before
        // ca.pem is read below.
        world_authority::ensureCreated(world);
        tls = world_authority::serverConfiguration(world);
        QFile ca(QString::fromStdString((world.tlsFolder() / "ca.pem").string()));
        QVERIFY(ca.open(QIODevice::ReadOnly));
        authority = QSslCertificate(ca.readAll(), QSsl::Pem);
    }

    void init() {
        received.clear();
        answer = [](const HttpRequest&) { return HttpResponse::text(200, QStringLiteral("ok")); };
        server = std::make_unique<HttpServer>([this](const HttpRequest& request) {
            received.push_back(request);
            // The member is looked up at each request, so a test can set its own answer after the
            // server was made.
            return answer(request);
        });
    }

    void requestReachesTheHandlerAsSent_data() { addRowsPlainAndTls(); }

    void requestReachesTheHandlerAsSent() {
        QFETCH(bool, secure);
        const auto client = clientOfThisRow();

        // The text has 9 characters but 10 bytes, since "é" takes two in UTF-8. Content-Length has
        // to count bytes, or the server would cut the body short.
        const QByteArray body = QStringLiteral("{\"a\":\"é\"}").toUtf8();
        client->send(
            "POST /releases/api%2011/latest.json?rest_route=%2Fjwt-auth%2Fv1%2Ftoken&x=%C3%A9"
            " HTTP/1.1\r\nHost: 127.0.0.1\r\nApi-Key: cle-admin\r\n"
            "Content-Type: application/json\r\nContent-Length: " +
            QByteArray::number(body.size()) + "\r\n\r\n" + body);

        QTRY_COMPARE(received.size(), size_t(1));
        const HttpRequest& request = received[0];
        QCOMPARE(request.method, QByteArray("POST"));
        // The path arrives decoded, "%20" as a space, while rawQuery keeps its escapes, so "%2F"
        // can still be told from a real slash.
        QCOMPARE(request.path, QStringLiteral("/releases/api 11/latest.json"));
        QCOMPARE(request.rawQuery, QByteArray("rest_route=%2Fjwt-auth%2Fv1%2Ftoken&x=%C3%A9"));
        QCOMPARE(request.query.queryItemValue(QStringLiteral("x"), QUrl::FullyDecoded),
                 QStringLiteral("é"));
        // header() finds "Api-Key" under another case; the headers map itself is keyed in lower
        // case.
        QCOMPARE(request.header("API-KEY"), QByteArray("cle-admin"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(request.body, body);
        QCOMPARE(request.isSecure, secure);
    }

    // Clients written for the earlier servers read until the connection
    // closes, and must refuse redirects by their status and Location.
    void answerIsWrittenAsGivenThenTheConnectionCloses_data() { addRowsPlainAndTls(); }

    void answerIsWrittenAsGivenThenTheConnectionCloses() {
        answer = [](const HttpRequest&) {
            HttpResponse moved = HttpResponse::text(307, QStringLiteral("Déplacé"));
            moved.location = "https://127.0.0.1:1/ailleurs";
            return moved;
        };
        const auto client = clientOfThisRow();

        client->send(get("/index.php"));

        QTRY_VERIFY(client->closed());
        const QByteArray& bytes = client->answer;
        QVERIFY2(bytes.startsWith("HTTP/1.1 307 "), bytes.constData());
        const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
        QVERIFY(headEnd > 0);
        // Only the head is lowered, to accept any case in header names. The body is compared byte
        // for byte.
        const QByteArray head = bytes.left(headEnd).toLower();
        QVERIFY2(head.contains("\r\nlocation: https://127.0.0.1:1/ailleurs"), head.constData());
        QVERIFY2(head.contains("\r\ncontent-type: text/plain; charset=utf-8"), head.constData());
        // "Déplacé" has 7 characters, two of which take two bytes: 9.
        QVERIFY2(head.contains("\r\ncontent-length: 9"), head.constData());
        QCOMPARE(bytes.mid(headEnd + 4), QStringLiteral("Déplacé").toUtf8());
    }

    void aDelayedAnswerHoldsUpNoOtherConnection_data() { addRowsPlainAndTls(); }

    void aDelayedAnswerHoldsUpNoOtherConnection() {
        answer = [](const HttpRequest& request) {
            HttpResponse response = HttpResponse::text(200, request.path);
            response.delay = request.path == QStringLiteral("/lent") ? 400ms : 0ms;
            return response;
        };
        const auto slow = clientOfThisRow();
        QFETCH(bool, secure);
        // The first client's helper already made the server listen. This one joins the same port,
        // since another call would open a second listener.
        Client fast(port, secure ? authority : std::nullopt);

        slow->send(get("/lent"));
        // The slow request must have reached the handler before the quick one is sent; otherwise
        // the order of the answers would prove nothing.
        QTRY_COMPARE(received.size(), size_t(1));
        fast.send(get("/rapide"));

        QTRY_VERIFY(fast.closed());
        QVERIFY(fast.answer.endsWith("/rapide"));
        // Had the quick request waited its turn, the slow answer would already be here.
        QVERIFY(slow->answer.isEmpty());
        QTRY_VERIFY(slow->closed());
        QVERIFY(slow->answer.endsWith("/lent"));
    }

    // The pending answer goes with the connection: nothing is written to a
    // socket that no longer exists, and the server keeps serving.
    void aClientLeavingBeforeADelayedAnswerLeavesTheServerServing_data() { addRowsPlainAndTls(); }

    void aClientLeavingBeforeADelayedAnswerLeavesTheServerServing() {
        answer = [](const HttpRequest& request) {
            HttpResponse response = HttpResponse::text(200, request.path);
            response.delay = request.path == QStringLiteral("/lent") ? 200ms : 0ms;
            return response;
        };
        const auto leaving = clientOfThisRow();
        leaving->send(get("/lent"));
        QTRY_COMPARE(received.size(), size_t(1));

        leaving->leave();
        // Waiting 400 ms with the event loop running carries the test past the 200 ms delay, so
        // the answer falls due while its client is gone.
        QTest::qWait(400);

        QFETCH(bool, secure);
        Client next(port, secure ? authority : std::nullopt);
        next.send(get("/suivant"));
        QTRY_VERIFY(next.closed());
        QVERIFY(next.answer.startsWith("HTTP/1.1 200"));
    }

    // A stopped service gives its port back at once.
    void closeFreesThePorts() {
        const quint16 plain = server->listen(0);
        const quint16 secure = server->listen(0, tls);
        QVERIFY(plain != 0 && secure != 0);

        server->close();

        // Binding each port again proves it was released. Both the plain and the TLS listener
        // belong to the one server, so a single close() has to free the two.
        for (const quint16 freed : {plain, secure}) {
            QTcpServer next;
            QVERIFY2(next.listen(QHostAddress::LocalHost, freed), qPrintable(next.errorString()));
        }
    }

    void aTakenPortIsRefusedWithTheReason() {
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::LocalHost, 0));

        // The squatter holds its port until the end of the test, so listen() reports failure as 0.
        QCOMPARE(server->listen(squatter.serverPort()), quint16(0));
        QVERIFY(!server->errorString().isEmpty());
    }
};

QTEST_GUILESS_MAIN(HttpServerTest)
#include "http_server_test.moc"
