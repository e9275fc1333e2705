// The stand-in tools print what the real ones print, and refuse what the
// simulated server does not know.
#include <QtTest>

#include "platform/programs.h"
#include "sql_fixture.h"
#include "support/run_task.h"

using test_support::runTask;
using namespace Qt::StringLiterals;

namespace {

// Writes the script to the simulated disk and runs it with -i, so a SqlFixture for the same
// machine must exist first to supply the server and login. The password travels in the
// SQLCMDPASSWORD variable and never among the arguments. The extra switches go last, after the
// connection switches.
platform::ProgramResult sqlcmd(const test_support::TestMachine& machine, const QByteArray& script,
                               QStringList switches = {}) {
    machine.writeFile(QStringLiteral("C:\\scripts\\lot.sql"), script);
    QStringList arguments = {u"-S"_s, SqlFixture::server, u"-d"_s, u"master"_s, u"-U"_s, SqlFixture::login, u"-i"_s,
                             u"C:\\scripts\\lot.sql"_s};
    arguments << switches;
    const platform::ExtraVariable password{QStringLiteral("SQLCMDPASSWORD"), SqlFixture::password};
    return runTask(platform::programs().run(QStringLiteral("sqlcmd"), arguments, password));
}

} // namespace

// Each test builds its own machine and fixture, so no database, login or file passes from one to
// the next.
class TestSqlcmdStandIn : public QObject {
    Q_OBJECT

private slots:
    void statementsItDoesNotKnowAreServerErrors_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown statement") << QByteArray("SET NOCOUNT ON;\nDROP DATABASE [x]")
                                           << "Msg 102, Level 15, State 1, Server SRV\\SQLEXPRESS, Line 2\r\n"
                                              "Incorrect syntax near 'DROP'.\r\n";
        // The literal N'O' already ends at the second quote, so Brien is the first word the parser
        // cannot place, and the error names it rather than the whole text.
        QTest::newRow("unescaped quote") << QByteArray("SELECT COUNT(*) FROM sys.databases WHERE name = N'O'Brien''")
                                         << "Msg 102, Level 15, State 1, Server SRV\\SQLEXPRESS, Line 1\r\n"
                                            "Incorrect syntax near 'Brien'.\r\n";
        // The syntax is valid here, so the failure is about the object: another number and level,
        // and the name printed without its brackets.
        QTest::newRow("unknown table") << QByteArray("SELECT [Id] FROM [dbo].[ApiKeys]")
                                       << "Msg 208, Level 16, State 1, Server SRV\\SQLEXPRESS, Line 1\r\n"
                                          "Invalid object name 'dbo.ApiKeys'.\r\n";
    }
    void statementsItDoesNotKnowAreServerErrors() {
        QFETCH(QByteArray, script);
        QFETCH(QString, error);
        test_support::TestMachine machine;
        SqlFixture sql(machine);

        const platform::ProgramResult result = sqlcmd(machine, script, {u"-m"_s, u"1"_s});

        // Without -b, sqlcmd ends with 0 even when the server reports an error, so a caller has to
        // read the output to notice the failure.
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.standardOutput, error);
    }

    void printsHeadersRowsAndNotices() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        sql.addDatabase(QStringLiteral("Societe"), {}, 140);

        const platform::ProgramResult result = sqlcmd(
            machine, "USE [Societe];\nSELECT name, compatibility_level AS niveau FROM sys.databases WHERE name = 'Societe'",
            {u"-s"_s, u"|"_s});

        // The USE notice comes before the result. Each column is as wide as its longest text here:
        // 7 for Societe, so name gets three spaces, and 6 for niveau, so 140 gets three as well.
        QCOMPARE(result.standardOutput, QStringLiteral("Changed database context to 'Societe'.\r\n"
                                                       "name   |niveau\r\n"
                                                       "-------|------\r\n"
                                                       "Societe|140   \r\n"
                                                       "\r\n"
                                                       "(1 rows affected)\r\n"));
    }

    void refusesPasswordOnTheCommandLine() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);

        // The helper still sets SQLCMDPASSWORD, so a missing password cannot be the cause of the
        // refusal.
        const platform::ProgramResult result = sqlcmd(machine, "SELECT 1", {u"-P"_s, u"secret"_s});

        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.standardError, QStringLiteral("Sqlcmd: '-P': Unknown Option. Enter '-?' for help.\r\n"));
    }

    void listsServersAndRegistryValues() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        // Adds a second server next to the fixture's own instance, which the listing must print
        // first.
        sql.store().edit([](sim::sql::ServerState& state) { state.networkServers = {"OTHERPC"}; });

        const QStringList listing = {u"-L"_s};
        // The query uses the short root HKLM, while the answer must spell out HKEY_LOCAL_MACHINE.
        const QStringList query = {u"query"_s, u"HKLM\\SOFTWARE\\Microsoft\\Microsoft SQL Server\\Instance Names\\SQL"_s};
        // These runs bypass the helper, since neither needs a script, a login or a password.
        QCOMPARE(runTask(platform::programs().run(QStringLiteral("sqlcmd"), listing)).standardOutput,
                 QStringLiteral("\r\nServers:\r\n    SRV\\SQLEXPRESS\r\n    OTHERPC\r\n\r\n"));
        QCOMPARE(runTask(platform::programs().run(QStringLiteral("reg"), query)).standardOutput,
                 QStringLiteral("\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft SQL Server\\Instance Names\\SQL\r\n"
                                "    SQLEXPRESS    REG_SZ    MSSQL16.SQLEXPRESS\r\n\r\n"));
    }
};

// Creates a core application without a window, which the event loop inside runTask needs.
QTEST_GUILESS_MAIN(TestSqlcmdStandIn)
#include "test_sqlcmd_stand_in.moc"
