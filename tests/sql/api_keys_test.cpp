// Reading the API's key table through the stand-in sqlcmd.
#include "api_key_table.h"
#include "services/config_service.h"
#include "services/sql_server_service.h"
#include "sql_session.h"
#include "support/run_task.h"
#include "support/sql_fixture.h"

#include <QtTest>

using test_support::runTask;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

struct Row {
    QString value;
    std::optional<QString> rights;
    QString userName;
};

class KeyTableFixture {
public:
    explicit KeyTableFixture(bool configDone = true) : sql(machine) {
        sql.addDatabase(SqlServerService::quorvelDatabase,
                        {u"db_datareader"_s, u"db_datawriter"_s});
        AppConfig config = sql.config(QStringLiteral("Societe"));
        config.configDone = configDone;
        runTask(ConfigService::saveConfig(config));
    }

    void insert(const Row& row) {
        sim::sql::ApiKeyRow key;
        key.value = row.value.toStdString();
        if (row.rights) {
            key.rights = row.rights->toStdString();
        }
        key.userName = row.userName.toStdString();
        key.email = "cle@exemple.fr";
        sim::sql::ApiKeyTable(machine.root(), SqlFixture::server.toStdString(),
                              SqlFixture::login.toStdString(), SqlFixture::password.toStdString())
            .insert(key);
    }

    test_support::TestMachine machine;
    SqlFixture sql;
};

} // namespace

class TestApiKeys : public QObject {
    Q_OBJECT

private slots:
    void incompleteConfigurationGivesNoListAndRunsNothing() {
        KeyTableFixture keys(false);

        QVERIFY(!runTask(SqlServerService::getApiKeys()).has_value());
        QVERIFY(keys.sql.runsOf("sqlcmd").empty());
    }

    void readsKeysInOutputOrder() {
        KeyTableFixture keys;
        keys.insert(
            {QStringLiteral("cle-admin"), QStringLiteral("[0,2]"), QStringLiteral("Admin")});
        keys.insert(
            {QStringLiteral("cle-boutique"), QStringLiteral("null"), QStringLiteral("Boutique")});
        keys.insert({QStringLiteral("cle-vide"), QString(), QStringLiteral("Vide")});

        const auto result = runTask(SqlServerService::getApiKeys());

        QVERIFY(result.has_value());
        QCOMPARE(result->size(), 3);
        QCOMPARE((*result)[0].id, 1);
        QCOMPARE((*result)[0].value, QStringLiteral("cle-admin"));
        QCOMPARE((*result)[0].userName, ApiKeyDto::adminUserName);
        QCOMPARE((*result)[1].userName, QStringLiteral("Boutique"));
        QCOMPARE((*result)[2].value, QStringLiteral("cle-vide"));
        const auto run = keys.sql.runsOf("sqlcmd").at(0);
        const nlohmann::json expected = {"-S",  SqlFixture::server.toStdString(),
                                         "-d",  "talvora_solutions",
                                         "-U",  SqlFixture::login.toStdString(),
                                         "-i",  run.at("arguments").at(7),
                                         "-W",  "-C",
                                         "-h",  "-1",
                                         "-k1", "-m",
                                         "1",   "-s",
                                         "|",   "-r1"};
        QCOMPARE(run.at("arguments"), expected);
        QCOMPARE(run.at("environment"), nlohmann::json::array({"SQLCMDPASSWORD"}));
        QVERIFY(keys.sql.temporaryFiles().isEmpty());
    }

    void keyGivenANewValueIsReadAgain() {
        KeyTableFixture keys;
        keys.insert({QStringLiteral("ancienne"), QStringLiteral("[0]"), QStringLiteral("Admin")});
        const sim::sql::ApiKeyTable table(keys.machine.root(), SqlFixture::server.toStdString(),
                                          SqlFixture::login.toStdString(),
                                          SqlFixture::password.toStdString());

        QVERIFY(table.setValue(1, "nouvelle"));
        QVERIFY(!table.setValue(99, "aucune"));

        const auto result = runTask(SqlServerService::getApiKeys());
        QCOMPARE(result->size(), 1);
        QCOMPARE(result->front().value, QStringLiteral("nouvelle"));
        QCOMPARE(table.list().front().value, "nouvelle");
        const sim::sql::ApiKeyTable refused(keys.machine.root(), SqlFixture::server.toStdString(),
                                            SqlFixture::login.toStdString(), "faux");
        QVERIFY_THROWS_EXCEPTION(sim::sql::ConnectError, refused.list());
    }

    void emptyTableGivesEmptyList() {
        KeyTableFixture keys;
        keys.sql.edit([](sim::sql::Instance& instance) {
            instance.databases.front().hasApiKeysTable = true;
        });

        const auto result = runTask(SqlServerService::getApiKeys());

        QVERIFY(result.has_value());
        QVERIFY(result->isEmpty());
    }

    void oneBadRowEmptiesTheResult_data() {
        QTest::addColumn<std::optional<QString>>("rights");
        QTest::addColumn<QString>("value");
        QTest::newRow("unknown right code")
            << std::optional<QString>(QStringLiteral("[1,3]")) << "cle";
        QTest::newRow("SQL NULL printed as NULL") << std::optional<QString>() << "cle";
        QTest::newRow("bar in the value")
            << std::optional<QString>(QStringLiteral("[0]")) << "cle|x";
    }
    void oneBadRowEmptiesTheResult() {
        QFETCH(std::optional<QString>, rights);
        QFETCH(QString, value);
        KeyTableFixture keys;
        keys.insert({QStringLiteral("bonne"), QStringLiteral("[0]"), QStringLiteral("Admin")});
        keys.insert({value, rights, QStringLiteral("Autre")});

        const auto result = runTask(SqlServerService::getApiKeys());

        QVERIFY(result.has_value());
        QVERIFY(result->isEmpty());
    }

    void serverErrorInTheBatchGivesEmptyList() {
        KeyTableFixture keys; // the database has no key table yet

        const auto result = runTask(SqlServerService::getApiKeys());

        QVERIFY(result.has_value());
        QVERIFY(result->isEmpty());
    }

    void toolFailureRaisesItsErrorText_data() {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("start");
        QTest::newRow("odbc, on standard error") << u"odbc"_s << u"Exception: Sqlcmd: Error:"_s;
        QTest::newRow("go, on standard output") << u"go"_s << u"Exception: mssql: login error:"_s;
    }
    void toolFailureRaisesItsErrorText() {
        QFETCH(QString, variant);
        QFETCH(QString, start);
        KeyTableFixture keys;
        keys.machine.setSetting("sqlcmd", variant.toStdString());
        keys.sql.edit([](sim::sql::Instance& instance) {
            sim::sql::setPassword(instance.logins.front(), "changé");
        });

        const QString failure = test_support::failureOf(SqlServerService::getApiKeys());

        QVERIFY2(failure.startsWith(start), qPrintable(failure));
        QVERIFY(failure.contains(QStringLiteral("Login failed for user 'quorvel'.")));
    }

    void accentedTextReadsBackWhole_data() {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("value");
        // The OEM code page has no omega: Windows prints a question mark.
        QTest::newRow("odbc, writing the OEM code page") << u"odbc"_s << u"clé-?mega"_s;
        QTest::newRow("go, writing UTF-8") << u"go"_s << u"clé-Ωmega"_s;
    }
    void accentedTextReadsBackWhole() {
        QFETCH(QString, variant);
        QFETCH(QString, value);
        KeyTableFixture keys;
        keys.machine.setSetting("sqlcmd", variant.toStdString());
        keys.insert(
            {QStringLiteral("clé-Ωmega"), QStringLiteral("[1]"), QStringLiteral("Hélène Çà")});

        const auto result = runTask(SqlServerService::getApiKeys());

        QVERIFY(result.has_value());
        QCOMPARE(result->size(), 1);
        QCOMPARE(result->front().userName, QStringLiteral("Hélène Çà"));
        QCOMPARE(result->front().value, value);
    }

    void missingPasswordInCompleteConfigurationRaises() {
        KeyTableFixture keys;
        AppConfig config = runTask(ConfigService::getAppConfigData());
        config.dbPassword.reset();
        runTask(ConfigService::saveConfig(config));

        QVERIFY(!test_support::failureOf(SqlServerService::getApiKeys()).isEmpty());
        QVERIFY(keys.sql.runsOf("sqlcmd").empty());
    }
};

QTEST_GUILESS_MAIN(TestApiKeys)
#include "api_keys_test.moc"
