// The stand-in tools print what the real ones print, and refuse what the
// simulated server does not know.
#include "platform/programs.h"
#include "support/run_task.h"
#include "support/sql_fixture.h"

#include <QtTest>

using test_support::runTask;
using namespace Qt::StringLiterals;

namespace {

// Writes the script byte for byte, so the caller chooses its encoding, then runs the tool directly
// through platform::programs() with fixed connection options. The switches follow those options,
// and the password goes as an extra variable. Each call on the same machine reuses the same script
// path.
platform::ProgramResult sqlcmd(const test_support::TestMachine& machine, const QByteArray& script,
                               QStringList switches = {}) {
    machine.writeFile(QStringLiteral("C:\\scripts\\lot.sql"), script);
    QStringList arguments = {u"-S"_s, SqlFixture::server, u"-d"_s, u"master"_s,
                             u"-U"_s, SqlFixture::login,  u"-i"_s, u"C:\\scripts\\lot.sql"_s};
    arguments << switches;
    const platform::ExtraVariable password{QStringLiteral("SQLCMDPASSWORD"), SqlFixture::password};
    return runTask(platform::programs().run(QStringLiteral("sqlcmd"), arguments, password));
}

} // namespace

class TestSqlcmdStandIn : public QObject {
    Q_OBJECT

private slots:
    void statementsItDoesNotKnowAreServerErrors_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown statement")
            << QByteArray("SET NOCOUNT ON;\nDROP DATABASE [x]")
            << "Msg 102, Level 15, State 1, Server SRV\\SQLEXPRESS, Line 2\r\n"
               "Incorrect syntax near 'DROP'.\r\n";
        // The quote after O closes the string N'O', so Brien is left as a stray word, and it is
        // the word the error names.
        QTest::newRow("unescaped quote")
            << QByteArray("SELECT COUNT(*) FROM sys.databases WHERE name = N'O'Brien''")
            << "Msg 102, Level 15, State 1, Server SRV\\SQLEXPRESS, Line 1\r\n"
               "Incorrect syntax near 'Brien'.\r\n";
        QTest::newRow("unknown table")
            << QByteArray("SELECT [Id] FROM [dbo].[ApiKeys]")
            << "Msg 208, Level 16, State 1, Server SRV\\SQLEXPRESS, Line 1\r\n"
               "Invalid object name 'dbo.ApiKeys'.\r\n";
    }
    void statementsItDoesNotKnowAreServerErrors() {
        QFETCH(QByteArray, script);
        QFETCH(QString, error);
        test_support::TestMachine machine;
        SqlFixture sql(machine);

        const platform::ProgramResult result = sqlcmd(machine, script, {u"-m"_s, u"1"_s});

        // An error from the server still ends with exit code 0, so a caller has to read the text
        // to learn that a statement failed.
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.standardOutput, error);
    }

    void printsHeadersRowsAndNotices() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        sql.addDatabase(QStringLiteral("Societe"), {}, 140);

        const platform::ProgramResult result =
            sqlcmd(machine,
                   "USE [Societe];\nSELECT name, compatibility_level AS niveau FROM sys.databases "
                   "WHERE name = 'Societe'",
                   {u"-s"_s, u"|"_s});

        // Each column is as wide as its longest entry: Societe makes the first 7, so name gets
        // three spaces, and the heading niveau makes the second 6, so 140 gets three. The count
        // line keeps "rows" even for one row.
        QCOMPARE(result.standardOutput, QStringLiteral("Changed database context to 'Societe'.\r\n"
                                                       "name   |niveau\r\n"
                                                       "-------|------\r\n"
                                                       "Societe|140   \r\n"
                                                       "\r\n"
                                                       "(1 rows affected)\r\n"));
    }

    void routesServerMessagesAsEachVariantDoes_data() {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QStringList>("switches");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("error");
        const QString msg = u"Msg 208, Level 16, State 1, Server SRV\\SQLEXPRESS, Line 1\r\n"_s;
        const QString text = u"Invalid object name 'dbo.ApiKeys'.\r\n"_s;
        QTest::newRow("odbc, by default on standard output")
            << u"odbc"_s << QStringList() << msg + text << QString();
        QTest::newRow("odbc, -r1: on standard error")
            << u"odbc"_s << QStringList{u"-r1"_s} << QString() << msg + text;
        QTest::newRow("go, by default on standard output")
            << u"go"_s << QStringList() << msg + text << QString();
        // This variant drops the Msg line from standard error and adds an empty line after the
        // text, so a reader cannot count on finding the error number there.
        QTest::newRow("go, -r1: text alone on standard error")
            << u"go"_s << QStringList{u"-r1"_s} << QString() << text + u"\r\n"_s;
    }
    void routesServerMessagesAsEachVariantDoes() {
        QFETCH(QString, variant);
        QFETCH(QStringList, switches);
        QFETCH(QString, output);
        QFETCH(QString, error);
        test_support::TestMachine machine;
        machine.setSetting("sqlcmd", variant.toStdString());
        SqlFixture sql(machine);

        const platform::ProgramResult result =
            sqlcmd(machine, "SELECT [Id] FROM [dbo].[ApiKeys]", switches);

        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.standardOutput, output);
        QCOMPARE(result.standardError, error);
    }

    void readsTheScriptInEachVariantsEncoding_data() {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("count");
        const QString query =
            u"SET NOCOUNT ON;\nSELECT COUNT(*) FROM sys.databases WHERE name = N'Société'"_s;
        QByteArray utf16("\xFF\xFE", 2);
        // Low byte first, as the FF FE mark announces: é is U+00E9 and becomes E9 00.
        for (const QChar unit : query) {
            utf16.append(char(unit.unicode() & 0xFF)).append(char(unit.unicode() >> 8));
        }
        // In UTF-8 é is the two bytes C3 A9, which a single-byte code page reads as two
        // characters. The name then no longer equals Société, and the count is 0 without any
        // error.
        QTest::newRow("odbc, UTF-8: read in the ANSI code page")
            << u"odbc"_s << query.toUtf8() << u"0"_s;
        QTest::newRow("odbc, UTF-16 with its mark") << u"odbc"_s << utf16 << u"1"_s;
        QTest::newRow("go, UTF-8") << u"go"_s << query.toUtf8() << u"1"_s;
        QTest::newRow("go, UTF-16 with its mark") << u"go"_s << utf16 << u"1"_s;
    }
    void readsTheScriptInEachVariantsEncoding() {
        QFETCH(QString, variant);
        QFETCH(QByteArray, script);
        QFETCH(QString, count);
        test_support::TestMachine machine;
        machine.setSetting("sqlcmd", variant.toStdString());
        SqlFixture sql(machine);
        sql.addDatabase(QStringLiteral("Société"), {});

        // -h -1 leaves out the headings and NOCOUNT the count line, so trimming the line ends
        // leaves just the number.
        const platform::ProgramResult result = sqlcmd(machine, script, {u"-h"_s, u"-1"_s});

        QCOMPARE(result.standardOutput.trimmed(), count);
    }

    void acceptsTheOptionFormsOfEachVariant_data() {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QStringList>("switches");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("odbc, -k1") << u"odbc"_s << QStringList{u"-k1"_s} << 0;
        // Only the joined form -k1 passes in both variants. With -f it is the other way round:
        // odbc takes it and go refuses it.
        QTest::newRow("odbc, -k 1 (undocumented)")
            << u"odbc"_s << QStringList{u"-k"_s, u"1"_s} << 1;
        QTest::newRow("odbc, -f 65001") << u"odbc"_s << QStringList{u"-f"_s, u"65001"_s} << 0;
        QTest::newRow("go, -k1") << u"go"_s << QStringList{u"-k1"_s} << 0;
        QTest::newRow("go, -k 1") << u"go"_s << QStringList{u"-k"_s, u"1"_s} << 0;
        QTest::newRow("go, no -f") << u"go"_s << QStringList{u"-f"_s, u"65001"_s} << 1;
    }
    void acceptsTheOptionFormsOfEachVariant() {
        QFETCH(QString, variant);
        QFETCH(QStringList, switches);
        QFETCH(int, exitCode);
        test_support::TestMachine machine;
        machine.setSetting("sqlcmd", variant.toStdString());
        SqlFixture sql(machine);

        const platform::ProgramResult result = sqlcmd(machine, "SELECT 1", switches);

        QCOMPARE(result.exitCode, exitCode);
        // Ties the two together: a refused option must explain itself on standard error, and an
        // accepted one must leave it empty.
        QCOMPARE(result.standardError.isEmpty(), exitCode == 0);
    }

    void databaseOwnerEntersAsDboInDbOwnerAlone() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        // The database is added straight to the instance with the login as its owner, so the login
        // gets in through ownership.
        sql.edit([](sim::sql::Instance& instance) {
            sim::sql::addDatabase(instance, "Propre", SqlFixture::login.toStdString());
        });

        const platform::ProgramResult result =
            sqlcmd(machine,
                   "SET NOCOUNT ON;\nUSE [Propre];\nSELECT USER_NAME();\nSELECT "
                   "IS_MEMBER('db_owner');\nSELECT IS_MEMBER('db_datareader')",
                   {u"-h"_s, u"-1"_s});

        // The owner appears as dbo and belongs to db_owner (1), but that does not make it a member
        // of db_datareader (0). Results are parted by an empty line, with none after the last, and
        // the USE notice appears in spite of NOCOUNT.
        QCOMPARE(
            result.standardOutput,
            QStringLiteral("Changed database context to 'Propre'.\r\ndbo\r\n\r\n1\r\n\r\n0\r\n"));
    }

    void refusesPasswordOnTheCommandLine() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);

        // The helper has already put the password in the environment, so the refusal is about the
        // -P option itself and not about a missing password.
        const platform::ProgramResult result = sqlcmd(machine, "SELECT 1", {u"-P"_s, u"secret"_s});

        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.standardError,
                 QStringLiteral("Sqlcmd: '-P': Unknown Option. Enter '-?' for help.\r\n"));
    }

    void listsServersAndRegistryValues() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        // Edits the state of the whole server rather than one instance. The listing must show the
        // local instance first and the added machine after it.
        sql.store().edit([](sim::sql::ServerState& state) { state.networkServers = {"OTHERPC"}; });

        const QStringList listing = {u"-L"_s};
        const QStringList query = {
            u"query"_s, u"HKLM\\SOFTWARE\\Microsoft\\Microsoft SQL Server\\Instance Names\\SQL"_s};
        QCOMPARE(
            runTask(platform::programs().run(QStringLiteral("sqlcmd"), listing)).standardOutput,
            QStringLiteral("\r\nServers:\r\n    SRV\\SQLEXPRESS\r\n    OTHERPC\r\n\r\n"));
        // The query uses the short root HKLM, while the answer spells out HKEY_LOCAL_MACHINE. Four
        // spaces stand before the value's name and between name, type and data, which matters to
        // code that splits the line.
        QCOMPARE(runTask(platform::programs().run(QStringLiteral("reg"), query)).standardOutput,
                 QStringLiteral("\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft SQL "
                                "Server\\Instance Names\\SQL\r\n"
                                "    SQLEXPRESS    REG_SZ    MSSQL16.SQLEXPRESS\r\n\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestSqlcmdStandIn)
#include "sqlcmd_stand_in_test.moc"
