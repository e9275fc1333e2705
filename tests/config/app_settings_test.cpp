// Keeping appsettings.json in step with the configuration record.
#include "platform/security_descriptor.h"
#include "services/app_settings_service.h"
#include "services/config_service.h"
#include "support/run_task.h"
#include "support/test_machine.h"

#include <QtTest>

using test_support::failureOf;
using test_support::runTask;
using test_support::TestMachine;

namespace {

// Checks how a configuration record is merged into appsettings.json on a simulated machine. The
// usual path is updated(): it writes a file, runs the update and returns the resulting bytes, so
// the tests see key order and indentation as well as values. Later tests cover files that cannot
// be used, the folder taken from the registered service, and the access rights of the file and its
// backup copy. Each test builds its TestMachine before calling a service, because the service
// calls take no machine argument. This path is the one used while no service is registered.
const QString settingsFile =
    QStringLiteral("C:\\Program Files (x86)\\talvora\\talvora-api\\appsettings.json");

// The account fields, the accounting fields, domainName and commercialPassword stay unset; a test
// that needs one sets it on its own copy. useLettuceEncrypt is switched off by hand because a
// fresh record has it on.
AppConfig configuredRecord() {
    AppConfig config;
    config.quorvelHttpPort = 80;
    config.quorvelHttpsPort = 443;
    config.serverName = QStringLiteral("SRV\\SQLEXPRESS");
    config.dbUserId = QStringLiteral("u1");
    config.dbPassword = QStringLiteral("pw");
    config.commercialConnectionFile = QStringLiteral("C:\\Sage\\Societe.gcm");
    config.commercialUser = QStringLiteral("Admin");
    config.useLettuceEncrypt = false;
    return config;
}

// Overwrites whatever the file held, so each call starts from the given text alone. The result is
// the raw content, not parsed JSON.
QByteArray updated(const TestMachine& machine, const QByteArray& before, const AppConfig& config) {
    machine.writeFile(settingsFile, before);
    runTask(AppSettingsService::updateAppSettings(config));
    return machine.readFile(settingsFile);
}

} // namespace

class TestAppSettings : public QObject {
    Q_OBJECT

private slots:
    void emptyObjectGainsTheSectionsInOrder() {
        TestMachine machine;
        AppConfig config;
        config.useLettuceEncrypt = false;
        // The missing sections are appended in a fixed order. Unset fields come out in two ways:
        // ports, files and users as null, passwords as empty text. In the connection strings an
        // unset value leaves its keyword with nothing after the equals sign. With the option off,
        // only the flag is written and no LettuceEncrypt section.
        QCOMPARE(updated(machine, "{}", config),
                 QByteArray(
                     "{\n"
                     "  \"Account\": {},\n"
                     "  \"Service\": {\n"
                     "    \"portHttp\": null,\n"
                     "    \"portHttps\": null\n"
                     "  },\n"
                     "  \"SageConfiguration\": {\n"
                     "    \"cialFile\": null,\n"
                     "    \"cialUser\": null,\n"
                     "    \"cialPassword\": \"\",\n"
                     "    \"cptaFile\": null,\n"
                     "    \"cptaUser\": null,\n"
                     "    \"cptaPassword\": \"\"\n"
                     "  },\n"
                     "  \"ConnectionStrings\": {\n"
                     "    \"SageDbContext\": \"Data Source=;Initial Catalog=;User "
                     "ID=;Password=;Connection "
                     "Timeout=3600;TrustServerCertificate=True;\",\n"
                     "    \"AppDbContext\": \"Data Source=;Initial Catalog=talvora_solutions;User "
                     "ID=;Password=;Connection Timeout=3600;TrustServerCertificate=True;\"\n"
                     "  },\n"
                     "  \"ActiveLettuceEncrypt\": false\n"
                     "}"));
    }

    void foreignKeysStayAtTheirPlaces() {
        TestMachine machine;
        // A known key already in the file is changed where it stands, and a missing one goes to
        // the end of its object. In Service, portHttp turns from 1 to 80 between its neighbours,
        // while portHttps is new and lands after extra. For the same reason Account follows
        // AllowedHosts.
        const QByteArray after =
            updated(machine,
                    "{\"Logging\": {\"LogLevel\": {\"Default\": \"Warning\"}}, "
                    "\"Service\": {\"name\": \"é\", \"portHttp\": 1, \"extra\": [1.5, true]}, "
                    "\"AllowedHosts\": \"*\"}",
                    configuredRecord());
        QVERIFY2(
            after.startsWith(
                "{\n  \"Logging\": {\n    \"LogLevel\": {\n      \"Default\": \"Warning\"\n    }\n "
                " },\n"
                "  \"Service\": {\n    \"name\": \"é\",\n    \"portHttp\": 80,\n    \"extra\": [\n"
                "      1.5,\n      true\n    ],\n    \"portHttps\": 443\n  },\n"
                "  \"AllowedHosts\": \"*\",\n  \"Account\": {},\n"),
            after.constData());
        // The text stops at the closing brace, without a final line feed.
        QVERIFY(!after.endsWith('\n'));
    }

    void connectionStringsFollowTheRecord() {
        TestMachine machine;
        const QByteArray after = updated(machine, "{}", configuredRecord());
        // Four backslashes in this literal are two in the file and one in the value itself. The
        // catalog Societe is cut out of the path C:\Sage\Societe.gcm, whereas AppDbContext below
        // has a catalog name that does not come from the record.
        QVERIFY2(
            after.contains(
                "\"SageDbContext\": \"Data Source=SRV\\\\SQLEXPRESS;Initial Catalog=Societe;User "
                "ID=u1;Password=pw;Connection Timeout=3600;TrustServerCertificate=True;\""),
            after.constData());
        QVERIFY(after.contains(
            "\"AppDbContext\": \"Data Source=SRV\\\\SQLEXPRESS;Initial Catalog=talvora_solutions;"
            "User ID=u1;Password=pw;Connection Timeout=3600;TrustServerCertificate=True;\""));
        QVERIFY(after.contains("\"cialUser\": \"Admin\""));
        QVERIFY(after.contains("\"cialPassword\": \"\""));
    }

    // The expected name is the last non-empty part of the path, up to its first dot.
    void sageDatabaseNameComesFromTheFileName_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("backslashes") << "C:\\Sage\\Societe.gcm"
                                     << "Societe";
        // Soc.2024.gcm gives Soc: cutting off only the extension would give Soc.2024.
        QTest::newRow("several dots") << "D:\\Compta\\Soc.2024.gcm"
                                      << "Soc";
        QTest::newRow("slashes") << "D:/Compta/Bijou.gcm"
                                 << "Bijou";
        // Splitting at the final separator leaves an empty last part, which has to be passed over
        // to reach the file name.
        QTest::newRow("trailing separator") << "C:\\Sage\\Societe.gcm\\"
                                            << "Societe";
        QTest::newRow("no folder") << "Societe.gcm"
                                   << "Societe";
        // An empty path gives an empty catalog name, not a failure.
        QTest::newRow("empty") << ""
                               << "";
    }

    void sageDatabaseNameComesFromTheFileName() {
        QFETCH(QString, path);
        QFETCH(QString, name);
        TestMachine machine;
        AppConfig config = configuredRecord();
        config.commercialConnectionFile = path;
        const QByteArray after = updated(machine, "{}", config);
        // The text on both sides fences the name in, so Soc cannot match a longer Soc.2024. For
        // the empty row the search is for ";Initial Catalog=;User ID=u1".
        QVERIFY2(after.contains(";Initial Catalog=" + name.toUtf8() + ";User ID=u1"),
                 after.constData());
    }

    void accountIsWrittenOnlyFromFilledFields() {
        TestMachine machine;
        AppConfig config = configuredRecord();
        config.userIdentifier = QStringLiteral("marie");
        // Set but empty counts as not filled, so the mail in the file stays, just as the password
        // stays for a field that was never set. Only the identifier, which has real text, is
        // replaced.
        config.userMail = QStringLiteral("");
        const QByteArray after = updated(
            machine,
            R"({"Account": {"identifier": "jean", "mail": "jean@x.fr", "password": "old"}})",
            config);
        QVERIFY2(
            after.contains(
                "\"Account\": {\n    \"identifier\": \"marie\",\n    \"mail\": \"jean@x.fr\",\n"
                "    \"password\": \"old\"\n  }"),
            after.constData());
    }

    void lettuceEncryptFollowsTheSecureConnection_data() {
        QTest::addColumn<bool>("secure");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QByteArray>("before");
        // Looked for anywhere in the result. Where the text ends with an unindented closing brace,
        // it also fixes what comes last in the root object.
        QTest::addColumn<QByteArray>("expectedTail");

        // With no section in the file a complete one is built: the domain as a one-element array,
        // the terms accepted and the user's mail as the address.
        QTest::newRow("on with a domain, no section")
            << true << "api.exemple.fr" << QByteArray("{}")
            << QByteArray("  \"ActiveLettuceEncrypt\": true,\n  \"LettuceEncrypt\": {\n    "
                          "\"DomainNames\": [\n"
                          "      \"api.exemple.fr\"\n    ],\n    \"AcceptTermsOfService\": true,\n"
                          "    \"EmailAddress\": \"jean@exemple.fr\"\n  }\n}");
        // A refusal already in the file is kept, and the missing EmailAddress is added.
        // DomainNames is replaced as a whole: two old entries give way to the single new one. The
        // section was there first, so it stays ahead of Account.
        QTest::newRow("on, terms already refused")
            << true << "b.fr"
            << QByteArray(
                   R"({"LettuceEncrypt": {"DomainNames": ["a.fr", "c.fr"], "AcceptTermsOfService": false}})")
            << QByteArray(
                   "  \"LettuceEncrypt\": {\n    \"DomainNames\": [\n      \"b.fr\"\n    ],\n"
                   "    \"AcceptTermsOfService\": false,\n    \"EmailAddress\": "
                   "\"jean@exemple.fr\"\n  },\n"
                   "  \"Account\": {\n    \"mail\": \"jean@exemple.fr\"\n  },");
        // Switching off leaves the old section untouched, domain and address included. Only the
        // flag, checked in the test body, tells that it is inactive.
        QTest::newRow("off with a section")
            << false << "api.exemple.fr"
            << QByteArray(
                   R"({"LettuceEncrypt": {"DomainNames": ["a.fr"], "EmailAddress": "x@y.fr"}})")
            << QByteArray(
                   "  \"LettuceEncrypt\": {\n    \"DomainNames\": [\n      \"a.fr\"\n    ],\n"
                   "    \"EmailAddress\": \"x@y.fr\"\n  },");
        // Without a domain the flag depends on the file: a section that is already there, even an
        // empty one, gives false, while in the next row no section lets the record's true through.
        QTest::newRow("on without a domain, with a section")
            << true << QString() << QByteArray(R"({"LettuceEncrypt": {}})")
            << QByteArray("\"ActiveLettuceEncrypt\": false\n}");
        QTest::newRow("on without a domain, no section")
            << true << QString() << QByteArray("{}")
            << QByteArray("\"ActiveLettuceEncrypt\": true\n}");
        // An empty domain is still a set one, so it takes the path of a real domain and ends up as
        // an empty entry in the array.
        QTest::newRow("on with an empty domain")
            << true << "" << QByteArray("{}")
            << QByteArray("\"LettuceEncrypt\": {\n    \"DomainNames\": [\n      \"\"\n    ],");
    }

    void lettuceEncryptFollowsTheSecureConnection() {
        QFETCH(bool, secure);
        QFETCH(QString, domain);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, expectedTail);
        TestMachine machine;
        AppConfig config = configuredRecord();
        config.useLettuceEncrypt = secure;
        config.userMail = QStringLiteral("jean@exemple.fr");
        // Tests for null and not for empty: a row with QString() leaves domainName unset, while
        // the row with "" has to set it to empty text.
        if (!domain.isNull()) {
            config.domainName = domain;
        }
        const QByteArray after = updated(machine, before, config);
        QVERIFY2(after.contains(expectedTail), after.constData());
        // The expected text of the switched-off row ends before the flag, so the flag is checked
        // on its own.
        if (!secure) {
            QVERIFY(after.contains("\"ActiveLettuceEncrypt\": false"));
        }
    }

    void byteOrderMarkIsReadAndNotWritten() {
        TestMachine machine;
        // The literal starts with the three bytes of the UTF-8 byte order mark. The last hex
        // escape ends at the brace, which is no hex digit, so the JSON follows at once.
        const QByteArray after = updated(machine, "\xEF\xBB\xBF{\"A\": 1}", configuredRecord());
        QVERIFY(after.startsWith("{\n  \"A\": 1,"));
    }

    // The rows fail at two depths: text that strict JSON refuses (a comment, a trailing comma,
    // nothing at all), and valid JSON of the wrong shape (an array at the top or in place of a
    // section).
    void badFileIsLeftExactlyAsItWas_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("cause");
        // The comment stands on the second line, so the position given in the message can be
        // checked too.
        QTest::newRow("comment") << QByteArray("{\n  // note\n  \"A\": 1\n}")
                                 << "JSON invalide à la ligne 2";
        QTest::newRow("trailing comma") << QByteArray("{\"A\": 1,}") << "JSON invalide";
        QTest::newRow("top-level array") << QByteArray("[]") << "ne contient pas un objet JSON";
        QTest::newRow("section not an object")
            << QByteArray(R"({"Service": [80]})") << "La section « Service »";
        QTest::newRow("empty file") << QByteArray() << "JSON invalide";
    }

    void badFileIsLeftExactlyAsItWas() {
        QFETCH(QByteArray, content);
        QFETCH(QString, cause);
        TestMachine machine;
        machine.writeFile(settingsFile, content);
        const QString failure =
            failureOf(AppSettingsService::updateAppSettings(configuredRecord()));
        QVERIFY2(failure.startsWith(QStringLiteral(
                     "Exception: Erreur lors de la mise à jour de appsettings.json: ")),
                 qPrintable(failure));
        QVERIFY2(failure.contains(cause), qPrintable(failure));
        // Writing has to come after the whole merge. The Service row shows why: its text parses,
        // and the fault appears only when the section is filled in, at which point a half-merged
        // file must not reach the disk.
        QCOMPARE(machine.readFile(settingsFile), content);
    }

    void readingAMissingFileNamesThePath() {
        TestMachine machine;
        // The text is nested: the outer prefix names the operation, the inner part gives the cause
        // with the full path, and each level brings its own "Exception: ".
        QCOMPARE(failureOf(AppSettingsService::readAppSettings()),
                 QStringLiteral(
                     "Exception: Erreur lors de la lecture de appsettings.json: Exception: Fichier "
                     "appsettings.json non trouvé: ") +
                     settingsFile);
    }

    // Unlike a read, an update passes over a missing file and does not create one.
    void missingFileIsNotCreated() {
        TestMachine machine;
        runTask(AppSettingsService::updateAppSettings(configuredRecord()));
        QVERIFY(!machine.exists(settingsFile));
    }

    void settingsFollowTheRegisteredService() {
        TestMachine machine;
        // The settings file is looked for beside the registered executable, so the quotes around
        // the path have to be removed first. The default path plays no part here.
        machine.registerService(QStringLiteral("TalvoraQuorvel"),
                                QStringLiteral("\"D:\\Apps\\talvora-api\\Quorvel.exe\""));
        machine.writeFile(QStringLiteral("D:\\Apps\\talvora-api\\appsettings.json"), "{}");
        runTask(AppSettingsService::updateAppSettings(configuredRecord()));
        QVERIFY(machine.readFile(QStringLiteral("D:\\Apps\\talvora-api\\appsettings.json"))
                    .contains("\"portHttp\": 80"));
    }

    // The file holds the account, Sage and SQL passwords in the clear, as the
    // API reads them: once the manager has written it, only SYSTEM (the
    // service's account) and Administrators may open it, so a non-elevated
    // process (any user's, or the same user's) reads nothing.
    void theWrittenFileIsClosedToAllButSystemAndAdministrators() {
        TestMachine machine;
        machine.writeFile(settingsFile, "{}");
        const std::string adminsOnly(platform::security::AdministratorsOnlyFileDacl);
        // As the release brought it, the file has what Program Files gives: Users read it.
        machine.setAdministrator(false);
        // An empty text from failureOf means the task succeeded. Without this proof that a
        // non-administrator could read the file before, the refusal further down would not show
        // that the update closed it.
        QVERIFY(failureOf(AppSettingsService::readAppSettings()).isEmpty());
        machine.setAdministrator(true);

        runTask(AppSettingsService::updateAppSettings(configuredRecord()));
        QCOMPARE(machine.securityDescriptor(settingsFile), adminsOnly);
        // The second run starts from a file that is already closed and replaces it again, so it
        // shows that the new file does not fall back to the rights its folder would give.
        runTask(AppSettingsService::updateAppSettings(configuredRecord()));
        QCOMPARE(machine.securityDescriptor(settingsFile), adminsOnly);

        machine.setAdministrator(false);
        const QString refused = failureOf(AppSettingsService::readAppSettings());
        // Code 5 is the Windows error for denied access, so the read failed on the rights and not,
        // for example, on a missing file.
        QVERIFY2(refused.contains(QStringLiteral("(code 5)")), qPrintable(refused));
        // A refused update has to be reported, not passed over as a missing file is.
        QVERIFY(!failureOf(AppSettingsService::updateAppSettings(configuredRecord())).isEmpty());
    }

    // The previous version's copy, which the update keeps beside the install
    // folder, holds the same passwords.
    void theBackupCopyIsClosedToo() {
        TestMachine machine;
        // The copy lies in a sibling folder named like the install folder with ".backup" added.
        // The update gets no path to it and has to find it from there.
        const QString backupCopy = QStringLiteral(
            "C:\\Program Files (x86)\\talvora\\talvora-api.backup\\appsettings.json");
        machine.writeFile(settingsFile, "{}");
        machine.writeFile(backupCopy, R"({"Account": {"password": "ancien"}})");

        runTask(AppSettingsService::updateAppSettings(configuredRecord()));

        QCOMPARE(machine.securityDescriptor(backupCopy),
                 std::string(platform::security::AdministratorsOnlyFileDacl));
        // Only the rights of the copy change: the new record is not merged into it, and the old
        // content stays byte for byte.
        QCOMPARE(machine.readFile(backupCopy),
                 QByteArray(R"({"Account": {"password": "ancien"}})"));
    }

    // Signing out of the manager does not sign the running API out of the
    // account: its password stays in the file, behind the same protection.
    void signingOutKeepsTheApiAccountBehindTheProtection() {
        TestMachine machine;
        machine.writeFile(settingsFile, "{}");
        AppConfig signedIn = configuredRecord();
        signedIn.userIdentifier = QStringLiteral("jdupont");
        signedIn.userMail = QStringLiteral("jean@exemple.fr");
        signedIn.userPassword = QStringLiteral("Mot-de-passe-1");
        signedIn.userToken = QStringLiteral("a.b.c");
        signedIn.userId = 42;
        runTask(ConfigService::saveConfig(signedIn));

        // This empties the account fields in the stored record and updates the settings file
        // again. Since unset account fields are not written to the file, the password put there by
        // saveConfig survives.
        runTask(ConfigService::clearUser());

        QVERIFY(machine.readFile(settingsFile).contains(R"("password": "Mot-de-passe-1")"));
        QCOMPARE(machine.securityDescriptor(settingsFile),
                 std::string(platform::security::AdministratorsOnlyFileDacl));
    }

    void rewriteReplacesTheFileWhole() {
        TestMachine machine;
        machine.writeFile(settingsFile, "{}");
        const QString host = machine.hostPath(settingsFile);
        // Read access for the group but not for others differs from what a new file usually gets,
        // so a replacement that did not carry the permissions over would show.
        QFile::setPermissions(host, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ReadGroup);
        // Read back instead of reusing the flags set above, because QFile::permissions also
        // reports flags for the current user that were not among them.
        const QFileDevice::Permissions before = QFile::permissions(host);
        runTask(AppSettingsService::updateAppSettings(configuredRecord()));
        // The replacement keeps the file's permissions and leaves no temporary file behind.
        QCOMPARE(QFile::permissions(host), before);
        QCOMPARE(QDir(QFileInfo(host).absolutePath()).entryList(QDir::Files),
                 QStringList{QStringLiteral("appsettings.json")});
    }
};

QTEST_GUILESS_MAIN(TestAppSettings)
#include "app_settings_test.moc"
