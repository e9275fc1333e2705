// The stand-in Quorvel API run as a plain process: what it serves, and how it
// refuses to start.
#include "support/api_install.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The API's executable in a folder of its own, with the given appsettings.json (none when empty).
class ApiFolder {
public:
    // The API looks for its settings and writes its logs beside its executable, so a copy in a
    // fresh folder keeps one test's files from reaching another.
    explicit ApiFolder(const QByteArray& settings) {
        QFile::copy(QStringLiteral(TALVORA_QUORVEL_API_BINARY), executable());
        if (!settings.isEmpty()) {
            QFile file(folder_.filePath(QStringLiteral("appsettings.json")));
            file.open(QIODevice::WriteOnly);
            file.write(settings);
        }
    }

    QString executable() const { return folder_.filePath(QStringLiteral("quorvel-api")); }
    // A log that was never created reads as empty, so an empty result covers both no file and a
    // file without errors.
    QByteArray errorLog() const {
        QFile log(folder_.filePath(QStringLiteral("logs/errors_and_above.log")));
        log.open(QIODevice::ReadOnly);
        return log.readAll();
    }

private:
    // The folder is deleted with this object. Tests declare the ApiFolder before the QProcess, so
    // the process object is destroyed first and the folder outlives it.
    QTemporaryDir folder_;
};

QByteArray get(quint16 port, const QByteArray& method, const QByteArray& path) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000)) {
        return {};
    }
    socket.write(method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray response;
    // The response length is not parsed: reading goes on until the server closes the connection or
    // sends nothing for ten seconds.
    while (socket.waitForReadyRead(10000)) {
        response += socket.readAll();
    }
    return response;
}

} // namespace

class QuorvelApiTest : public QObject {
    Q_OBJECT

private slots:
    void servesHealthUntilAskedToStop() {
        const quint16 port = freePort();
        // A null port means that protocol is not served, so this API listens on HTTP alone.
        ApiFolder api(QByteArray(R"({"Service": {"portHttp": )") + QByteArray::number(port) +
                      R"(, "portHttps": null}})");
        QProcess process;
        process.start(api.executable(), {});
        QVERIFY(process.waitForStarted());

        // A started process is not yet a listening one. Until the port opens, get() returns an
        // empty array, the prefix test fails and the request is tried again.
        QTRY_VERIFY_WITH_TIMEOUT(get(port, "GET", "/health").startsWith("HTTP/1.1 200 OK"), 20000);
        QVERIFY(get(port, "GET", "/unknown").startsWith("HTTP/1.1 404"));
        QVERIFY(get(port, "DELETE", "/health").startsWith("HTTP/1.1 405"));

        process.terminate();
        QVERIFY(process.waitForFinished(20000));
        // On Unix, a process that dies from an unhandled termination signal is reported as
        // CrashExit, so a normal exit with code 0 shows that the API shut itself down.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(api.errorLog().isEmpty());
    }

    void logsWhyItCannotStart_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no settings file") << QByteArray() << QStringLiteral("Impossible de lire");
        // JSON has no comments, so a parser that tolerated them would fail this row.
        QTest::newRow("not JSON") << QByteArray("{ // comment\n}")
                                  << QStringLiteral("n'est pas un objet JSON valide");
        QTest::newRow("a port that is no number")
            << QByteArray(R"({"Service": {"portHttp": "80"}})")
            << QStringLiteral("Service.portHttp n'est pas un numéro de port valide");
        QTest::newRow("no port") << QByteArray(
                                        R"({"Service": {"portHttp": null, "portHttps": null}})")
                                 << QStringLiteral("Aucun port configuré");
        // The settings stay empty here because the port is known only at run time. The test body
        // recognises this row by its tag, so the two strings must stay the same.
        QTest::newRow("port taken")
            << QByteArray() << QStringLiteral("Impossible d'écouter sur le port");
    }

    void logsWhyItCannotStart() {
        QFETCH(QByteArray, settings);
        QFETCH(QString, reason);
        // Declared at function level so that the port stays taken until the API has given up.
        QTcpServer squatter;
        if (QByteArray(QTest::currentDataTag()) == "port taken") {
            QVERIFY(squatter.listen(QHostAddress::LocalHost, 0));
            settings =
                R"({"Service": {"portHttp": )" + QByteArray::number(squatter.serverPort()) + "}}";
        }
        ApiFolder api(settings);
        QProcess process;
        process.start(api.executable(), {});

        QVERIFY(process.waitForFinished(30000));

        QVERIFY(process.exitCode() != 0);
        const QString log = QString::fromUtf8(api.errorLog());
        // Without the multiline option, ^ matches at the start of the text only, so the very first
        // line of the log must be a dated error.
        static const QRegularExpression datedLine(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[ERR\\] "));
        QVERIFY2(datedLine.match(log).hasMatch(), qPrintable(log));
        QVERIFY2(log.contains(reason), qPrintable(log));
    }
};

QTEST_GUILESS_MAIN(QuorvelApiTest)
#include "quorvel_api_test.moc"
