// The configuration record's JSON forms: defaults, key order and type checks.
#include "models/app_config.h"
#include "platform/app_error.h"
#include "services/util/json_text.h"

#include <QtTest>

using Json = nlohmann::ordered_json;

// Pins down the JSON form of AppConfig in both directions, without a store or a settings file.
// Reading is checked against absent, null, unknown and wrongly typed values, writing against the
// exact compact text, and one full record goes through both and has to compare equal. Two sets of
// defaults are kept apart: a record built in memory starts with useLettuceEncrypt true, while one
// read from JSON without that key gets false. The tests share no state, so their order does not
// matter.
class TestAppConfig : public QObject {
    Q_OBJECT

private slots:
    void freshRecordHasStoreDefaults() {
        const AppConfig fresh;
        QCOMPARE(fresh.dbPort, 1433);
        QVERIFY(fresh.useLettuceEncrypt);
        QVERIFY(!fresh.configDone);
        // These fields are optionals, so the negation tests for absence: a port or an id of 0
        // would be present and fail here.
        QVERIFY(!fresh.userId && !fresh.quorvelHttpPort && !fresh.serverName && !fresh.domainName);
    }

    void emptyObjectTakesKeyAbsentValues() {
        const AppConfig config = AppConfig::fromJson(Json::object());
        QCOMPARE(config.dbPort, 1433);
        QVERIFY(!config.useLettuceEncrypt);
        QVERIFY(!config.configDone);
        QVERIFY(!config.userToken && !config.quorvelHttpsPort && !config.commercialUser);
    }

    // toJson writes null for an unset field, so null has to read back exactly like a missing key.
    void nullValuesReadAsAbsent() {
        const AppConfig config = AppConfig::fromJson(Json::parse(
            R"({"dbPort": null, "useLettuceEncrypt": null, "serverName": null, "userId": null})"));
        QCOMPARE(config.dbPort, 1433);
        QVERIFY(!config.useLettuceEncrypt);
        QVERIFY(!config.serverName);
        QVERIFY(!config.userId);
    }

    void freshRecordWritesEveryKeyInOrder() {
        // Compared byte for byte: a key added, renamed or moved in toJson breaks this test.
        QCOMPARE(
            compactJsonText(AppConfig().toJson()),
            QByteArray(
                R"({"quorvelHttpPort":null,"quorvelHttpsPort":null,"commercialConnectionFile":null,)"
                R"("commercialUser":null,"commercialPassword":null,"accountingConnectionFile":null,)"
                R"("accountingUser":null,"accountingPassword":null,"serverName":null,"dbUserId":null,)"
                R"("dbPassword":null,"dbPort":1433,"useLettuceEncrypt":true,"domainName":null,)"
                R"("userIdentifier":null,"userMail":null,"userPassword":null,"userToken":null,)"
                R"("userId":null,"configDone":false})"));
    }

    void fullRecordRoundTrips() {
        AppConfig config;
        config.quorvelHttpPort = 8080;
        config.quorvelHttpsPort = 8443;
        config.userId = 42;
        config.userIdentifier = QStringLiteral("jean");
        config.userMail = QStringLiteral("jean@exemple.fr");
        config.userPassword = QStringLiteral("mot de passe é");
        config.userToken = QStringLiteral("a.b.c");
        config.commercialConnectionFile = QStringLiteral("C:\\Sage\\Société.gcm");
        config.commercialUser = QStringLiteral("<Administrateur>");
        // Empty text is a value that is set, which an optional keeps apart from no value.
        config.commercialPassword = QStringLiteral("");
        config.accountingConnectionFile = QStringLiteral("C:\\Sage\\Société.mae");
        config.accountingUser = QStringLiteral("compta");
        config.accountingPassword = QStringLiteral("x\"y");
        config.serverName = QStringLiteral("SRV\\SQLEXPRESS");
        config.dbUserId = QStringLiteral("sa");
        config.dbPassword = QStringLiteral("p@ss");
        config.dbPort = 1500;
        config.useLettuceEncrypt = false;
        config.domainName = QStringLiteral("api.exemple.fr");
        config.configDone = true;
        const QByteArray text = compactJsonText(config.toJson());
        // The round trip alone would accept an odd escaping shared by writer and reader. In the
        // text each backslash is doubled, and the accented letters stay as they are instead of
        // becoming escapes.
        QVERIFY2(text.contains("\"commercialConnectionFile\":\"C:\\\\Sage\\\\Société.gcm\""),
                 text.constData());
        QCOMPARE(AppConfig::fromJson(parseStrictJson(text)), config);
    }

    void readingIgnoresOrderAndUnknownKeys() {
        const AppConfig config = AppConfig::fromJson(
            Json::parse(R"({"configDone": true, "extra": [1], "quorvelHttpPort": 80})"));
        QVERIFY(config.configDone);
        QCOMPARE(config.quorvelHttpPort.value(), 80);
    }

    // Qt Test runs this first, then calls the slot of the same name without the suffix once per
    // row. The key column is what the error message has to mention.
    void wrongValueTypeIsRejected_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("key");
        QTest::newRow("text for an integer")
            << QByteArray(R"({"quorvelHttpPort": "80"})") << "quorvelHttpPort";
        QTest::newRow("fraction for an integer") << QByteArray(R"({"dbPort": 1433.5})") << "dbPort";
        QTest::newRow("integer for a text") << QByteArray(R"({"serverName": 12})") << "serverName";
        QTest::newRow("number for a boolean") << QByteArray(R"({"configDone": 1})") << "configDone";
        QTest::newRow("text for a boolean")
            << QByteArray(R"({"useLettuceEncrypt": "true"})") << "useLettuceEncrypt";
        // This is 2^64 - 1, which the parser still accepts as an unsigned number, so the refusal
        // has to come from the record's own range check.
        QTest::newRow("integer too large")
            << QByteArray(R"({"userId": 18446744073709551615})") << "userId";
        QTest::newRow("object for a text") << QByteArray(R"({"userToken": {}})") << "userToken";
    }

    void wrongValueTypeIsRejected() {
        QFETCH(QByteArray, json);
        QFETCH(QString, key);
        try {
            AppConfig::fromJson(parseStrictJson(json));
            // Reached only if nothing was thrown, so a value converted in silence cannot pass.
            QFAIL("the record was accepted");
        } catch (const AppError& error) {
            QVERIFY2(error.message().contains(key), qPrintable(error.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TestAppConfig)
#include "app_config_test.moc"
