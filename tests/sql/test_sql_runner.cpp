// Running statements through the stand-in sqlcmd: argument lists, the
// password's way, temporary files, and the failures of the tool.
#include <QtTest>

#include "platform/platform.h"
#include "platform/sim/sim_programs.h"
#include "services/sql_server_service.h"
#include "services/temp_sql_file.h"
#include "scripted_sqlcmd.h"
#include "sql_fixture.h"
#include "support/run_task.h"

using test_support::runTask;
using namespace Qt::StringLiterals;

namespace {

// Position in the result equals position on the command line, which the tests rely on when they
// read index 7. A missing "arguments" key throws.
QStringList argumentsOf(const nlohmann::json& run) {
    QStringList arguments;
    for (const auto& argument : run.at("arguments")) {
        arguments.append(QString::fromStdString(argument.get<std::string>()));
    }
    return arguments;
}

// Both tasks are created before either is awaited, and a QCoro task runs at once up to its first
// suspension, so the two connections overlap. Moving the first co_await up would run them one
// after the other.
QCoro::Task<std::pair<SqlConnectionResult, SqlConnectionResult>> twoConnectionsAtOnce(QString database) {
    auto first = SqlServerService::testConnection(database, SqlFixture::password, SqlFixture::server, SqlFixture::login);
    auto second = SqlServerService::testConnection(database, SqlFixture::password, SqlFixture::server, SqlFixture::login);
    SqlConnectionResult firstResult = co_await std::move(first);
    SqlConnectionResult secondResult = co_await std::move(second);
    co_return std::pair{firstResult, secondResult};
}

} // namespace

class TestSqlRunner : public QObject {
    Q_OBJECT

private slots:
    void scalarQueryGivesPasswordOnlyThroughEnvironment() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        sql.addDatabase(QStringLiteral("Societe"), {});

        const SqlConnectionResult result = runTask(
            SqlServerService::testConnection(QStringLiteral("Societe"), SqlFixture::password, SqlFixture::server,
                                             SqlFixture::login));

        QVERIFY(result.success);
        QCOMPARE(result.message, QStringLiteral("Connexion réussie"));
        const auto runs = sql.runsOf("sqlcmd");
        QCOMPARE(runs.size(), 1u);
        const QStringList arguments = argumentsOf(runs[0]);
        // Seven arguments come before the file: three option and value pairs, then -i. The name
        // differs for each run, so it is copied into the expected list and checked on its own
        // afterwards.
        const QString file = arguments.value(7);
        QCOMPARE(arguments, (QStringList{u"-S"_s, SqlFixture::server, u"-d"_s, u"Societe"_s, u"-U"_s, SqlFixture::login, u"-i"_s, file,
                                         u"-W"_s, u"-C"_s, u"-h"_s, u"-1"_s, u"-k"_s, u"1"_s, u"-m"_s, u"1"_s}));
        const QString temp = QString::fromStdString(platform::paths().tempFolder());
        // The platform gives a Windows folder, and the file name is joined to it with a forward
        // slash, so the prefix must use one too.
        QVERIFY2(file.startsWith(temp + QStringLiteral("/temp_sql_")) && file.endsWith(QStringLiteral(".sql")),
                 qPrintable(file));
        // Names alone are recorded here. The array must match whole, so a further variable would
        // fail the test.
        QCOMPARE(runs[0].at("environment"), nlohmann::json::array({"SQLCMDPASSWORD"}));
        QVERIFY(sql.temporaryFiles().isEmpty());
    }

    void nonQueryRunsInMaster() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);

        QVERIFY(runTask(SqlServerService::executeNonQuery(SqlFixture::password, QStringLiteral("CREATE DATABASE [Nouvelle]"),
                                                          SqlFixture::server, SqlFixture::login)));

        // The returned bool says what the service concluded; this looks at the simulated server to
        // see that the statement took effect.
        QVERIFY(sql.databaseExists(QStringLiteral("Nouvelle")));
        const QStringList arguments = argumentsOf(sql.runsOf("sqlcmd").at(0));
        QCOMPARE(arguments, (QStringList{u"-S"_s, SqlFixture::server, u"-d"_s, u"master"_s, u"-U"_s, SqlFixture::login, u"-i"_s,
                                         arguments.value(7), u"-C"_s, u"-m"_s, u"1"_s}));
        QVERIFY(sql.temporaryFiles().isEmpty());
    }

    void connectionFailuresCarryTheToolsErrorText_data() {
        // Row values are matched to these columns by position and type, so a new column needs a
        // value in every row and a QFETCH of the same type.
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expected");
        QTest::newRow("wrong password") << SqlFixture::server << "master" << "wrong" << "Login failed for user 'quorvel'.";
        QTest::newRow("unknown server") << "OTHERPC\\SQLEXPRESS" << "master" << SqlFixture::password
                                        << "Server is not found or not accessible.";
        QTest::newRow("unknown instance") << "SRV\\NOPE" << "master" << SqlFixture::password
                                          << "Server is not found or not accessible.";
        QTest::newRow("database it cannot open") << SqlFixture::server << "Absente" << SqlFixture::password
                                                 << "Cannot open database \"Absente\" requested by the login.";
    }
    void connectionFailuresCarryTheToolsErrorText() {
        QFETCH(QString, server);
        QFETCH(QString, database);
        QFETCH(QString, password);
        QFETCH(QString, expected);
        test_support::TestMachine machine;
        SqlFixture sql(machine);

        const SqlConnectionResult result =
            runTask(SqlServerService::testConnection(database, password, server, SqlFixture::login));

        QVERIFY(!result.success);
        // Only the expected sentence has to be found, since the message may hold more around it;
        // the full text is printed if it is missing.
        QVERIFY2(result.message.contains(expected), qPrintable(result.message));
        QVERIFY(!result.message.contains(SqlFixture::password));
        QVERIFY(sql.temporaryFiles().isEmpty());
    }

    void failureWithoutErrorTextGivesEmptyMessage() {
        test_support::TestMachine machine;
        // Exit code 1 with both outputs empty: the connection must count as failed though there is
        // no text to pass on.
        platform::installPrograms(std::make_unique<ScriptedSqlcmd>(std::deque<platform::ProgramResult>{{1, {}, {}}}));

        const SqlConnectionResult result = runTask(SqlServerService::testConnection(
            QStringLiteral("master"), SqlFixture::password, SqlFixture::server, SqlFixture::login));

        QVERIFY(!result.success);
        QCOMPARE(result.message, QString());
    }

    void emptyPasswordNeverLeavesTheToolWaiting() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        sql.addLogin(QStringLiteral("sansmotdepasse"), QString());

        const SqlConnectionResult result = runTask(SqlServerService::testConnection(
            QStringLiteral("master"), QString(), SqlFixture::server, QStringLiteral("sansmotdepasse")));

        QVERIFY2(result.success, qPrintable(result.message));
        // The variable must be handed over even when the password is empty; its name in the record
        // shows that it was.
        QCOMPARE(sql.runsOf("sqlcmd").at(0).at("environment"), nlohmann::json::array({"SQLCMDPASSWORD"}));
    }

    void runsInTheSameMillisecondUseDistinctFiles() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        sql.addDatabase(QStringLiteral("Societe"), {});

        const auto [first, second] = runTask(twoConnectionsAtOnce(QStringLiteral("Societe")));

        QVERIFY(first.success && second.success);
        const auto runs = sql.runsOf("sqlcmd");
        QCOMPARE(runs.size(), 2u);
        // Both runs must succeed and still name different files, so neither can have read or
        // removed the other's batch.
        QVERIFY(argumentsOf(runs[0]).value(7) != argumentsOf(runs[1]).value(7));
        QVERIFY(sql.temporaryFiles().isEmpty());
    }

    void temporaryFileHoldsTheBatchAndGoesAway() {
        test_support::TestMachine machine;
        QString hostPath;
        {
            const TempSqlFile first(QStringLiteral("SELECT N'é'"));
            const TempSqlFile second(QStringLiteral("SELECT 2"));
            QVERIFY(first.windowsPath() != second.windowsPath());
            // Noted while the object exists, because the path is needed after the scope ends to
            // see whether the destructor removed the file.
            hostPath = machine.hostPath(first.windowsPath());
            // The file starts with the NOCOUNT line, which is not part of the text given to the
            // constructor. é is stored as its two UTF-8 bytes, C3 A9, with no byte-order mark in
            // front.
            QCOMPARE(machine.readFile(first.windowsPath()), QByteArray("SET NOCOUNT ON;\nSELECT N'\xc3\xa9'"));
        }
        QVERIFY(!QFileInfo::exists(hostPath));
    }

    void missingToolIsReportedAsFailure() {
        test_support::TestMachine machine;
        // An empty folder takes the place of the tools, so looking up sqlcmd must fail. It is
        // deleted at the end of the slot.
        QTemporaryDir emptyTools;
        platform::installPrograms(std::make_unique<sim::SimPrograms>(machine.root(), emptyTools.path()));

        const SqlConnectionResult result = runTask(SqlServerService::testConnection(
            QStringLiteral("master"), SqlFixture::password, SqlFixture::server, SqlFixture::login));
        const bool nonQuery = runTask(SqlServerService::executeNonQuery(
            SqlFixture::password, QStringLiteral("CREATE DATABASE [X]"), SqlFixture::server, SqlFixture::login));

        QVERIFY(!result.success);
        QVERIFY2(result.message.startsWith(QStringLiteral("Exception: Impossible de lancer sqlcmd")),
                 qPrintable(result.message));
        // executeNonQuery has only a bool to report with, so the missing tool shows as false and
        // no exception leaves the task.
        QVERIFY(!nonQuery);
        QVERIFY(QDir(machine.hostPath(QString::fromStdString(platform::paths().tempFolder()))).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSqlRunner)
#include "test_sql_runner.moc"
