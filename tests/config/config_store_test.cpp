// Loading, saving and clearing the record in the user's encrypted store.
#include "platform/app_error.h"
#include "platform/platform.h"
#include "services/config_service.h"
#include "support/run_task.h"
#include "support/test_machine.h"

#include <QtTest>
#include <sys/stat.h>

using test_support::failureOf;
using test_support::runTask;
using test_support::TestMachine;

namespace {

// Exercises ConfigService against the user's encrypted store, with the settings file as a second
// target. saveConfig stores the record under config_data and then updates appsettings.json;
// getAppConfigData reads the entry back, clearUser empties the account fields, and
// getAppConfigDataOrSetAside moves an unusable entry out of the way and goes on with a fresh
// record. The tests reach the entry in two ways: as plain text through platform::store() and as
// sealed bytes through the path from entryFile(). The TestMachine has to exist before either is
// used.
const QString settingsFile =
    QStringLiteral("C:\\Program Files (x86)\\talvora\\talvora-api\\appsettings.json");

// Repeats the store's own layout, a "store" folder with one ".entry" file per key. If that layout
// changes, the tests that damage, block or copy the entry have to follow.
QString entryFile(const TestMachine& machine) {
    return QString::fromStdString(
        (machine.root().userFolder() / "store" / "config_data.entry").string());
}

// An entry set aside stays in the same folder under a longer name, and the wildcard stands for the
// part after the dash. A folder that does not exist gives an empty list.
QStringList setAsideEntries(const TestMachine& machine) {
    return QFileInfo(entryFile(machine))
        .dir()
        .entryList({QStringLiteral("config_data.entry.illisible-*")});
}

// A file that cannot be opened gives an empty array, so a caller that checks for the absence of
// some text has to rule out an empty result first.
QByteArray readHost(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Fills each account field, so that clearUser has something to remove, and two other fields that
// have to survive it. The password is a distinctive text because a test searches the file on disk
// for it.
AppConfig signedInRecord() {
    AppConfig config;
    config.quorvelHttpPort = 80;
    config.serverName = QStringLiteral("SRV\\SQLEXPRESS");
    config.userId = 7;
    config.userIdentifier = QStringLiteral("jean");
    config.userMail = QStringLiteral("jean@exemple.fr");
    config.userPassword = QStringLiteral("SecretDeJean");
    config.userToken = QStringLiteral("h.p.s");
    return config;
}

} // namespace

class TestConfigStore : public QObject {
    Q_OBJECT

private slots:
    void emptyStoreLoadsFreshRecord() {
        TestMachine machine;
        // A missing entry is no error: it gives the in-memory defaults, with useLettuceEncrypt on.
        QCOMPARE(runTask(ConfigService::getAppConfigData()), AppConfig());
    }

    void storedEmptyObjectLoadsKeyAbsentValues() {
        TestMachine machine;
        // An entry that exists but holds an empty object goes through the JSON reading instead,
        // where the missing key turns useLettuceEncrypt off. The two cases must stay distinct.
        platform::store().write("config_data", "{}");
        const AppConfig config = runTask(ConfigService::getAppConfigData());
        QVERIFY(!config.useLettuceEncrypt);
        QCOMPARE(config.dbPort, 1433);
    }

    void saveWritesCompactRecordEncrypted() {
        TestMachine machine;
        runTask(ConfigService::saveConfig(signedInRecord()));
        // read returns the decrypted text, so the compact form is checked here and the sealed form
        // further down, on the host file.
        const std::string stored = platform::store().read("config_data").value();
        QVERIFY(QByteArray::fromStdString(stored).startsWith(
            R"({"quorvelHttpPort":80,"quorvelHttpsPort":null,)"));
        QCOMPARE(runTask(ConfigService::getAppConfigData()), signedInRecord());

        // At rest the entry holds no readable trace of the record, and the key is the owner's
        // alone.
        const QByteArray onDisk = readHost(entryFile(machine));
        // Without this, an unreadable file would make the next two searches pass for nothing.
        QVERIFY(!onDisk.isEmpty());
        QVERIFY(!onDisk.contains("SecretDeJean") && !onDisk.contains("quorvelHttpPort"));
        struct stat keyStat {};
        QCOMPARE(::stat((machine.root().userFolder() / "store.key").c_str(), &keyStat), 0);
        // The mask drops the file type bits that st_mode also holds. What remains is read and
        // write for the owner and nothing for others.
        QCOMPARE(keyStat.st_mode & 0777, 0600u);
    }

    void saveWithoutSettingsFileChangesOnlyTheStore() {
        TestMachine machine;
        runTask(ConfigService::saveConfig(signedInRecord()));
        QVERIFY(!machine.exists(settingsFile));
        QVERIFY(platform::store().read("config_data").has_value());
    }

    void saveRewritesTheSettingsFile() {
        TestMachine machine;
        machine.writeFile(settingsFile, "{}");
        runTask(ConfigService::saveConfig(signedInRecord()));
        QVERIFY(machine.readFile(settingsFile).contains("\"identifier\": \"jean\""));
    }

    void failedSettingsRewriteKeepsTheNewRecord() {
        TestMachine machine;
        // The comment follows two spaces on the second line, which gives the "ligne 2, colonne 3"
        // expected below. Each layer on the way (save, update, read, parse) adds its own text in
        // front.
        const QByteArray broken = "{\n  // commentaire\n  \"Service\": {}\n}";
        machine.writeFile(settingsFile, broken);
        const QString failure = failureOf(ConfigService::saveConfig(signedInRecord()));
        QCOMPARE(failure,
                 QStringLiteral("Exception: Erreur lors de la sauvegarde de la configuration: "
                                "Exception: Erreur lors de la mise à jour de appsettings.json: "
                                "Exception: Erreur lors de la lecture de appsettings.json: "
                                "Exception: JSON invalide à la ligne 2, colonne 3"));
        // The store is written before the settings file and is not rolled back, so the new record
        // is there although the call failed.
        QCOMPARE(runTask(ConfigService::getAppConfigData()), signedInRecord());
        QCOMPARE(machine.readFile(settingsFile), broken);
    }

    void failedStoreWriteIsReported() {
        TestMachine machine;
        // A file where the store's folder belongs makes every write fail, even for root.
        QDir().mkpath(QString::fromStdString(machine.root().userFolder().string()));
        QFile blocker(QString::fromStdString((machine.root().userFolder() / "store").string()));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString failure = failureOf(ConfigService::saveConfig(signedInRecord()));
        QVERIFY2(failure.startsWith(QStringLiteral(
                     "Exception: Erreur lors de la sauvegarde de la configuration: ")),
                 qPrintable(failure));
    }

    void clearUserKeepsTheConfiguration() {
        TestMachine machine;
        machine.writeFile(settingsFile, R"({"Account": {"identifier": "jean"}})");
        runTask(ConfigService::saveConfig(signedInRecord()));
        runTask(ConfigService::clearUser());
        // Starts from the full record and resets the five account fields, so the comparison also
        // proves that the port and the server name were kept.
        AppConfig expected = signedInRecord();
        expected.userId.reset();
        expected.userIdentifier.reset();
        expected.userMail.reset();
        expected.userPassword.reset();
        expected.userToken.reset();
        QCOMPARE(runTask(ConfigService::getAppConfigData()), expected);
        // The API keeps the last account it was given: empty fields never erase it.
        QVERIFY(machine.readFile(settingsFile).contains("\"identifier\": \"jean\""));
    }

    void clearUserOnEmptyStoreCreatesFreshEntry() {
        TestMachine machine;
        machine.writeFile(settingsFile, "{}");
        // With no entry to start from, a fresh record is used, and the settings file is still
        // updated, which is how it gains its Service section.
        runTask(ConfigService::clearUser());
        QCOMPARE(runTask(ConfigService::getAppConfigData()), AppConfig());
        QVERIFY(machine.readFile(settingsFile).contains("\"Service\""));
    }

    // The rows go from the outside in: two texts the strict parser refuses, valid JSON that is not
    // an object, and an object with a field of the wrong type.
    void unusableEntryFailsTheLoad_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("not JSON") << QByteArray("{\"dbPort\": ") << QStringLiteral("JSON invalide");
        QTest::newRow("comment") << QByteArray("{/* x */}") << QStringLiteral("JSON invalide");
        QTest::newRow("array") << QByteArray("[1]") << QStringLiteral("n'est pas un objet");
        QTest::newRow("wrong type")
            << QByteArray(R"({"dbPort": "1433"})") << QStringLiteral("dbPort");
    }

    void unusableEntryFailsTheLoad() {
        QFETCH(QByteArray, stored);
        QFETCH(QString, expected);
        TestMachine machine;
        // Written through the store, so the sealing is intact and only the content is unusable.
        platform::store().write("config_data", stored.toStdString());
        const QString failure = failureOf(ConfigService::getAppConfigData());
        QVERIFY2(failure.contains(expected), qPrintable(failure));
    }

    void damagedEntryIsSetAsideAndKept() {
        TestMachine machine;
        runTask(ConfigService::saveConfig(signedInRecord()));
        QFile entry(entryFile(machine));
        QVERIFY(entry.open(QIODevice::ReadWrite));
        QByteArray sealed = entry.readAll();
        // Flipping one bit leaves the size and the other bytes as they were, so the damage shows
        // only if the store checks the integrity of what it reads.
        sealed[sealed.size() - 1] = char(sealed[sealed.size() - 1] ^ 0x01);
        entry.seek(0);
        entry.write(sealed);
        entry.close();

        // The plain load only reports the damage. It must leave the entry in place, or the next
        // call would find nothing to set aside.
        QVERIFY(!failureOf(ConfigService::getAppConfigData()).isEmpty());
        const ConfigService::RecoveredConfig recovered =
            runTask(ConfigService::getAppConfigDataOrSetAside());
        QCOMPARE(recovered.config, AppConfig());
        const QString where = recovered.setAsideNote.value_or(QString());
        QVERIFY2(where.startsWith(QStringLiteral("La configuration enregistrée était illisible")),
                 qPrintable(where));
        // The damaged entry no longer stands under its key, so the ordinary load works again.
        QCOMPARE(runTask(ConfigService::getAppConfigData()), AppConfig());
        const QStringList kept = setAsideEntries(machine);
        QCOMPARE(kept.size(), 1);
        // What is kept equals the damaged bytes exactly, flipped bit included.
        QCOMPARE(readHost(QFileInfo(entryFile(machine)).absolutePath() + QLatin1Char('/') +
                          kept.first()),
                 sealed);
    }

    void undecodableEntryIsSetAside() {
        TestMachine machine;
        // This one decrypts and parses; only the type of dbPort is wrong. Recovery treats it like
        // a damaged entry.
        platform::store().write("config_data", R"({"dbPort": "1433"})");
        const ConfigService::RecoveredConfig recovered =
            runTask(ConfigService::getAppConfigDataOrSetAside());
        QCOMPARE(recovered.config, AppConfig());
        QVERIFY(recovered.setAsideNote.has_value());
        QCOMPARE(setAsideEntries(machine).size(), 1);
    }

    void readableEntryIsNotSetAside() {
        TestMachine machine;
        runTask(ConfigService::saveConfig(signedInRecord()));
        const ConfigService::RecoveredConfig recovered =
            runTask(ConfigService::getAppConfigDataOrSetAside());
        QCOMPARE(recovered.config, signedInRecord());
        QVERIFY(!recovered.setAsideNote.has_value());
        QVERIFY(setAsideEntries(machine).isEmpty());
    }

    void entryThatCannotBeOpenedIsReportedAndLeftInPlace() {
        TestMachine machine;
        // A folder in the entry's place cannot be opened as a file, even by
        // root, as a locked or refused file cannot.
        QVERIFY(QDir().mkpath(entryFile(machine)));
        // Failing to open an entry says nothing about its content, which may be sound. Setting it
        // aside here could cost the user a valid configuration, so the call fails instead of
        // recovering.
        const QString failure = failureOf(ConfigService::getAppConfigDataOrSetAside());
        QVERIFY2(failure.startsWith(QStringLiteral(
                     "L'entrée « config_data » du stockage sécurisé ne peut pas être ouverte")),
                 qPrintable(failure));
        QVERIFY(QFileInfo(entryFile(machine)).isDir());
        QVERIFY(setAsideEntries(machine).isEmpty());
    }

    void entryMovedUnderAnotherKeyIsRejected() {
        TestMachine machine;
        // The content would make a valid record and is sealed by the same store, so the name is
        // all that is wrong. An entry therefore has to be tied to the key it was written under.
        platform::store().write("other", R"({"configDone": true})");
        const QString otherFile =
            QFileInfo(entryFile(machine)).absolutePath() + QStringLiteral("/other.entry");
        // QFile::copy does not overwrite; it succeeds because nothing has been stored under
        // config_data on this machine.
        QVERIFY(QFile::copy(otherFile, entryFile(machine)));
        QVERIFY(!failureOf(ConfigService::getAppConfigData()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestConfigStore)
#include "config_store_test.moc"
