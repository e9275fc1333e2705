// Running statements through the stand-in sqlcmd: argument lists, the
// password's way, temporary files, and the failures of the tool.
#include "platform/platform.h"
#include "platform/security_descriptor.h"
#include "platform/sim/sim_file_security.h"
#include "platform/sim/sim_programs.h"
#include "scripted_sqlcmd.h"
#include "services/config_service.h"
#include "services/sql/temp_sql_file.h"
#include "services/sql_server_service.h"
#include "support/run_task.h"
#include "support/sql_fixture.h"

#include <QtTest>

using test_support::runTask;
using namespace Qt::StringLiterals;

namespace {

// Keeps the recorded order, so a test can compare a whole command line or pick an argument by
// position. A run without the "arguments" key, or with an element that is not a string, throws
// instead of giving a short list.
QStringList argumentsOf(const nlohmann::json& run) {
    QStringList arguments;
    for (const auto& argument : run.at("arguments")) {
        arguments.append(QString::fromStdString(argument.get<std::string>()));
    }
    return arguments;
}

// QCoro tasks start as soon as they are called, so both connections are under way before the first
// co_await. The name is taken by value because a coroutine keeps its own copy of such a parameter
// across suspensions. The pair keeps the order of the calls, whichever finishes first.
QCoro::Task<std::pair<SqlConnectionResult, SqlConnectionResult>>
twoConnectionsAtOnce(QString database) {
    auto first = SqlServerService::testConnection(database, SqlFixture::password,
                                                  SqlFixture::server, SqlFixture::login);
    auto second = SqlServerService::testConnection(database, SqlFixture::password,
                                                   SqlFixture::server, SqlFixture::login);
    SqlConnectionResult firstResult = co_await std::move(first);
    SqlConnectionResult secondResult = co_await std::move(second);
    co_return std::pair{firstResult, secondResult};
}

} // namespace

// Qt Test runs each private slot as a test, once per row when a slot of the same name ending in
// _data supplies rows. Every test builds its own TestMachine first, so no files or runs carry
// over. The service's coroutines are driven to their end by runTask. QVERIFY and QCOMPARE leave
// the slot on failure, so a size check protects the indexing after it.
class TestSqlRunner : public QObject {
    Q_OBJECT

private slots:
    void scalarQueryGivesPasswordOnlyThroughEnvironment() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        sql.addDatabase(QStringLiteral("Societe"), {});

        const SqlConnectionResult result = runTask(
            SqlServerService::testConnection(QStringLiteral("Societe"), SqlFixture::password,
                                             SqlFixture::server, SqlFixture::login));

        QVERIFY(result.success);
        QCOMPARE(result.message, QStringLiteral("Connexion réussie"));
        const auto runs = sql.runsOf("sqlcmd");
        QCOMPARE(runs.size(), 1u);
        const QStringList arguments = argumentsOf(runs[0]);
        // Counting from 0, the list runs -S, server, -d, database, -U, login, -i, so index 7 is
        // the batch file. Its name changes from run to run, so it is put back into the expected
        // list and its form is checked separately. value() gives an empty string when the list is
        // too short.
        const QString file = arguments.value(7);
        QCOMPARE(arguments,
                 (QStringList{u"-S"_s, SqlFixture::server, u"-d"_s, u"Societe"_s, u"-U"_s,
                              SqlFixture::login, u"-i"_s, file, u"-W"_s, u"-C"_s, u"-h"_s, u"-1"_s,
                              u"-k1"_s, u"-m"_s, u"1"_s, u"-r1"_s}));
        // The batch that sqlcmd reopens by name lies in a private folder of its own.
        const QString temp = QString::fromStdString(platform::paths().tempFolder());
        // The temporary folder is escaped because its backslashes would otherwise act as regex
        // escapes. Four backslashes in the literal are two in the pattern and match one in the
        // path. The folder's name ends in sixteen lower-case hex digits, the file's in a decimal
        // number, as in temp_sql_42.sql.
        const QRegularExpression batch(
            QStringLiteral("^%1\\\\talvora-[0-9a-f]{16}\\\\temp_sql_[0-9]+\\.sql$")
                .arg(QRegularExpression::escape(temp)));
        QVERIFY2(batch.match(file).hasMatch(), qPrintable(file));
        // The record is compared by variable names, without values; equality with a one-element
        // array also rules out a second variable.
        QCOMPARE(runs[0].at("environment"), nlohmann::json::array({"SQLCMDPASSWORD"}));
        QVERIFY(sql.temporaryFiles().isEmpty());
    }

    // executeNonQuery is given no database, so the run must name master itself. Its options lack
    // -W, -h -1 and -k1, which shape printed results for the scalar query.
    void nonQueryRunsInMaster() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);

        QVERIFY(runTask(SqlServerService::executeNonQuery(
            SqlFixture::password, QStringLiteral("CREATE DATABASE [Nouvelle]"), SqlFixture::server,
            SqlFixture::login)));

        QVERIFY(sql.databaseExists(QStringLiteral("Nouvelle")));
        const QStringList arguments = argumentsOf(sql.runsOf("sqlcmd").at(0));
        QCOMPARE(arguments, (QStringList{u"-S"_s, SqlFixture::server, u"-d"_s, u"master"_s, u"-U"_s,
                                         SqlFixture::login, u"-i"_s, arguments.value(7), u"-C"_s,
                                         u"-m"_s, u"1"_s, u"-r1"_s}));
        QVERIFY(sql.temporaryFiles().isEmpty());
    }

    void connectionFailuresCarryTheToolsErrorText_data() {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expected");
        // go-sqlcmd prints these failures on its standard output, the older one on standard error.
        for (const QString& variant : {u"odbc"_s, u"go"_s}) {
            // addRow formats its name like printf and needs a char pointer, so the bytes stay in a
            // variable that outlives the calls. Three rows for each of two variants and the one
            // after the loop make seven.
            const QByteArray name = variant.toUtf8();
            QTest::addRow("%s: wrong password", name.constData())
                << variant << SqlFixture::server << "master"
                << "wrong"
                << "Login failed for user 'quorvel'.";
            QTest::addRow("%s: unknown instance", name.constData())
                << variant << "SRV\\NOPE"
                << "master" << SqlFixture::password << "Server is not found or not accessible.";
            QTest::addRow("%s: database it cannot open", name.constData())
                << variant << SqlFixture::server << "Absente" << SqlFixture::password
                << "Cannot open database \"Absente\" requested by the login.";
        }
        QTest::newRow("odbc: unknown server")
            << u"odbc"_s << "OTHERPC\\SQLEXPRESS"
            << "master" << SqlFixture::password << "Server is not found or not accessible.";
    }
    void connectionFailuresCarryTheToolsErrorText() {
        QFETCH(QString, variant);
        QFETCH(QString, server);
        QFETCH(QString, database);
        QFETCH(QString, password);
        QFETCH(QString, expected);
        test_support::TestMachine machine;
        machine.setSetting("sqlcmd", variant.toStdString());
        SqlFixture sql(machine);

        const SqlConnectionResult result = runTask(
            SqlServerService::testConnection(database, password, server, SqlFixture::login));

        QVERIFY(!result.success);
        QVERIFY2(result.message.contains(expected), qPrintable(result.message));
        QVERIFY(!result.message.contains(SqlFixture::password));
        QVERIFY(sql.temporaryFiles().isEmpty());
    }

    void failureWithoutErrorTextGivesEmptyMessage() {
        test_support::TestMachine machine;
        // The one scripted result has exit code 1 and nothing on either output. The exit code
        // alone must make the connection fail, and the message must stay empty rather than carry
        // an invented text.
        platform::installPrograms(
            std::make_unique<ScriptedSqlcmd>(std::deque<platform::ProgramResult>{{1, {}, {}}}));

        const SqlConnectionResult result = runTask(SqlServerService::testConnection(
            QStringLiteral("master"), SqlFixture::password, SqlFixture::server, SqlFixture::login));

        QVERIFY(!result.success);
        QCOMPARE(result.message, QString());
    }

    void emptyPasswordNeverLeavesTheToolWaiting_data() {
        QTest::addColumn<QString>("variant");
        QTest::newRow("odbc") << u"odbc"_s;
        QTest::newRow("go, which prompts for an empty password") << u"go"_s;
    }
    void emptyPasswordNeverLeavesTheToolWaiting() {
        QFETCH(QString, variant);
        test_support::TestMachine machine;
        machine.setSetting("sqlcmd", variant.toStdString());
        SqlFixture sql(machine);
        // The login exists with an empty password, so the refusal below cannot be put down to an
        // unknown login.
        sql.addLogin(QStringLiteral("sansmotdepasse"), QString());

        const SqlConnectionResult result = runTask(
            SqlServerService::testConnection(QStringLiteral("master"), QString(),
                                             SqlFixture::server, QStringLiteral("sansmotdepasse")));

        QVERIFY(!result.success);
        QCOMPARE(result.message, QStringLiteral("Exception: Le mot de passe SQL est vide: la "
                                                "connexion à SQL Server en demande un"));
        // The check has to come before the tool is started, since a tool that prompts would wait
        // for input.
        QVERIFY(sql.runsOf("sqlcmd").empty());
    }

    void everyRunHasATimeLimit() {
        test_support::TestMachine machine;
        // The configuration is saved because getApiKeys, the third call below, is given no server,
        // login or password. The fixture is a temporary that ends with this statement; only the
        // configuration it returned is kept.
        AppConfig config = SqlFixture(machine).config(QStringLiteral("Societe"));
        config.configDone = true;
        runTask(ConfigService::saveConfig(config));
        auto scripted = std::make_unique<ScriptedSqlcmd>(
            std::deque<platform::ProgramResult>{printed("1"), printed(""), printed("3")});
        // Taken before the move: ownership passes to the installed programs, but the object stays
        // where it is, so the reference can still read the recorded limits.
        ScriptedSqlcmd& sqlcmd = *scripted;
        platform::installPrograms(std::move(scripted));

        runTask(SqlServerService::testConnection(u"master"_s, SqlFixture::password,
                                                 SqlFixture::server, SqlFixture::login));
        runTask(SqlServerService::executeNonQuery(SqlFixture::password, u"SELECT 1"_s,
                                                  SqlFixture::server, SqlFixture::login));
        runTask(SqlServerService::getApiKeys());

        QCOMPARE(sqlcmd.timeLimits.size(), 3u);
        for (const auto& limit : sqlcmd.timeLimits) {
            // The limit must be present before it is dereferenced, and zero does not count as one.
            QVERIFY(limit && *limit > std::chrono::seconds(0));
        }
    }

    // With one shared name, one run could overwrite the other's batch, or delete it before sqlcmd
    // had opened it.
    void runsInTheSameMillisecondUseDistinctFiles() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        sql.addDatabase(QStringLiteral("Societe"), {});

        const auto [first, second] = runTask(twoConnectionsAtOnce(QStringLiteral("Societe")));

        QVERIFY(first.success && second.success);
        const auto runs = sql.runsOf("sqlcmd");
        QCOMPARE(runs.size(), 2u);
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
            hostPath = machine.hostPath(first.windowsPath());
            // UTF-16LE after its byte-order mark, which both sqlcmd variants recognise.
            const QByteArray expected =
                QByteArray("\xFF\xFE", 2) +
                QByteArray("S\0E\0T\0 \0N\0O\0C\0O\0U\0N\0T\0 \0O\0N\0;\0\n\0"
                           "S\0E\0L\0E\0C\0T\0 \0N\0'\0\xE9\0'\0",
                           54);
            // The length 54 is given because a plain C string would end at the first zero byte: 16
            // characters for the SET line with its newline and 11 for the statement, two bytes
            // each. A digit from 0 to 7 placed straight after a \0 in the literal would become
            // part of that octal escape.
            QCOMPARE(machine.readFile(first.windowsPath()), expected);
            // Elevated, its folder admits SYSTEM and Administrators alone.
            const QString folder = first.windowsPath().section(QLatin1Char('\\'), 0, -2);
            QCOMPARE(machine.securityDescriptor(folder),
                     std::string(platform::security::AdministratorsOnlyFolderDacl));
        }
        QVERIFY(!QFileInfo::exists(hostPath));
        QVERIFY(!QFileInfo::exists(QFileInfo(hostPath).absolutePath()));
    }

    // sqlcmd runs with the manager's rights and the SQL password in its
    // environment: it is taken from SQL Server's recorded tools folder, or
    // from a PATH folder that a standard user may not change, never from one
    // where any user could have put their own.
    void sqlcmdComesOnlyFromAFolderAStandardUserCannotChange_data() {
        // settings is JSON applied to the machine, planted the path of a foreign sqlcmd.exe,
        // openedFolder a folder whose access list is replaced. failure holds the pieces that must
        // all appear in the message; an empty list means the connection must succeed.
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("planted");
        QTest::addColumn<QString>("openedFolder");
        QTest::addColumn<QStringList>("failure");
        const QString userFolder = u"C:\\Users\\technicien\\outils"_s;
        QTest::newRow("SQL Server's recorded tools folder")
            << u"{}"_s << QString() << QString() << QStringList();
        QTest::newRow("go-sqlcmd under Program Files on the PATH")
            << uR"({"sqlcmd": "go"})"_s << QString() << QString() << QStringList();
        // In the raw string the doubled backslashes are JSON escapes, so parsing leaves single
        // ones, as in userFolder.
        QTest::newRow("only in the user's own folder")
            << uR"({"sqlcmd": "go", "sqlcmdFolder": "C:\\Users\\technicien\\outils"})"_s
            << QString() << QString()
            << QStringList{u"Impossible de lancer sqlcmd: "_s + userFolder + u"\\sqlcmd.exe"_s,
                           u"le dossier "_s + userFolder, u"propriétaire"_s};
        // A user's folder earlier on the PATH is passed over and the search goes on; it is no
        // failure by itself.
        QTest::newRow("planted ahead of go-sqlcmd on the PATH")
            << uR"({"sqlcmd": "go", "path": "C:\\Users\\technicien\\outils;C:\\Program Files\\SqlCmd"})"_s
            << userFolder + u"\\sqlcmd.exe"_s << QString() << QStringList();
        QTest::newRow("planted ahead of SQL Server's tools on the PATH")
            << uR"({"path": "C:\\Users\\technicien\\outils;C:\\Program Files\\Microsoft SQL Server\\Client SDK\\ODBC\\170\\Tools\\Binn"})"_s
            << userFolder + u"\\sqlcmd.exe"_s << QString() << QStringList();
        QTest::newRow("a Program Files folder opened to every user")
            << uR"({"sqlcmd": "go"})"_s << QString() << u"C:\\Program Files\\SqlCmd"_s
            << QStringList{u"le dossier C:\\Program Files\\SqlCmd"_s,
                           u"« Utilisateurs authentifiés » peut le modifier"_s};
    }

    void sqlcmdComesOnlyFromAFolderAStandardUserCannotChange() {
        QFETCH(QString, settings);
        QFETCH(QString, planted);
        QFETCH(QString, openedFolder);
        QFETCH(QStringList, failure);
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        const nlohmann::json machineSettings = nlohmann::json::parse(settings.toStdString());
        for (const auto& [key, value] : machineSettings.items()) {
            machine.setSetting(key, value);
        }
        if (!planted.isEmpty()) {
            machine.writeFile(planted, "#!/bin/sh\necho planted\nexit 3\n");
            // Without the execute permission the file could be passed over for that reason alone,
            // and the row would prove nothing about its folder.
            QFile::setPermissions(machine.hostPath(planted), QFile::ReadOwner | QFile::ExeOwner);
        }
        if (!openedFolder.isEmpty()) {
            machine.makeFolder(openedFolder);
            // Administrators own the folder and have full access, so the owner gives no ground for
            // refusal; the second entry, for Authenticated Users (AU), is what the expected
            // message names.
            sim::storeDescriptor(machine.hostPath(openedFolder).toStdString(),
                                 "O:BAD:AI(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;AU)");
        }

        const SqlConnectionResult result = runTask(SqlServerService::testConnection(
            QStringLiteral("master"), SqlFixture::password, SqlFixture::server, SqlFixture::login));

        QCOMPARE(result.success, failure.isEmpty());
        for (const QString& part : failure) {
            QVERIFY2(result.message.contains(part), qPrintable(result.message));
        }
        // Success needs exactly one run and refusal none, so the folder is judged before anything
        // is started. The cast gives both sides the same type, as QCOMPARE requires.
        QCOMPARE(sql.runsOf("sqlcmd").size(), size_t(failure.isEmpty() ? 1 : 0));
    }

    void missingToolIsReportedAsFailure() {
        test_support::TestMachine machine;
        QTemporaryDir emptyTools;
        platform::installPrograms(
            std::make_unique<sim::SimPrograms>(machine.root(), emptyTools.path()));

        const SqlConnectionResult result = runTask(SqlServerService::testConnection(
            QStringLiteral("master"), SqlFixture::password, SqlFixture::server, SqlFixture::login));
        const bool nonQuery = runTask(SqlServerService::executeNonQuery(
            SqlFixture::password, QStringLiteral("CREATE DATABASE [X]"), SqlFixture::server,
            SqlFixture::login));

        QVERIFY(!result.success);
        QVERIFY2(
            result.message.startsWith(QStringLiteral("Exception: Impossible de lancer sqlcmd")),
            qPrintable(result.message));
        QVERIFY(!nonQuery);
        // Whatever was written for the two failed calls must be gone, folders included. The
        // Windows path is mapped to the host before QDir can look at it.
        QVERIFY(QDir(machine.hostPath(QString::fromStdString(platform::paths().tempFolder())))
                    .isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSqlRunner)
#include "sql_runner_test.moc"
