// Kills a process with SIGKILL while it rewrites the store entry,
// appsettings.json or version.txt, and checks after every kill that the file
// holds the old content or the new one, byte for byte, and reads without
// error. TALVORA_TORTURE_KILLS sets the number of kills per file.
#include "platform/platform.h"
#include "services/app_settings_service.h"
#include "services/windows_service.h"
#include "support/run_task.h"
#include "support/test_machine.h"
#include "torture_contents.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QtTest>

using test_support::runTask;
using test_support::TestMachine;
using torture::Kind;

Q_DECLARE_METATYPE(torture::Kind)

namespace {

const QString installFolder = QStringLiteral("C:\\Program Files (x86)\\talvora\\talvora-api");

int killsPerFile() {
    bool isNumber = false;
    const int kills = qEnvironmentVariableIntValue("TALVORA_TORTURE_KILLS", &isNumber);
    return isNumber && kills > 0 ? kills : 30;
}

// Empty when the file is whole; otherwise what is wrong with it.
QString checkStore() {
    const std::optional<std::string> stored =
        platform::store().read(torture::storeKey.toStdString());
    if (!stored) {
        return QStringLiteral("entrée absente");
    }
    const AppConfig record =
        AppConfig::fromJson(parseStrictJson(QByteArray::fromStdString(*stored)));
    for (const AppConfig& expected : torture::storeRecords()) {
        if (*stored == compactJsonText(expected.toJson()).toStdString() && record == expected) {
            return {};
        }
    }
    return QStringLiteral("entrée de %1 octets, ni l'ancienne ni la nouvelle").arg(stored->size());
}

QString checkAppSettings(const TestMachine& machine) {
    const QByteArray bytes = machine.readFile(installFolder + QStringLiteral("\\appsettings.json"));
    const nlohmann::ordered_json settings = runTask(AppSettingsService::readAppSettings());
    for (const nlohmann::ordered_json& expected : torture::appSettings()) {
        if (bytes == indentedJsonText(expected) && settings == expected) {
            return {};
        }
    }
    return QStringLiteral("appsettings.json de %1 octets, ni l'ancien ni le nouveau")
        .arg(bytes.size());
}

QString checkVersion(const TestMachine& machine) {
    const QByteArray bytes = machine.readFile(installFolder + QStringLiteral("\\version.txt"));
    const std::optional<QString> version = runTask(WindowsServiceManager::getInstalledApiVersion());
    for (const QString& expected : torture::versions()) {
        if (bytes == expected.toUtf8() && version == expected) {
            return {};
        }
    }
    return QStringLiteral("version.txt de %1 octets, ni l'ancien ni le nouveau").arg(bytes.size());
}

QString check(Kind kind, const TestMachine& machine) {
    try {
        switch (kind) {
        case Kind::store:
            return checkStore();
        case Kind::appSettings:
            return checkAppSettings(machine);
        case Kind::version:
            return checkVersion(machine);
        }
    } catch (const std::exception& error) {
        return QStringLiteral("lecture en erreur: ") + errorText(error);
    }
    return {};
}

// Files a killed writer left behind next to the ones it was replacing.
qsizetype leftoverTemporaries(const QString& hostFolder) {
    return QDir(hostFolder).entryList({QStringLiteral("*.tmp-*")}, QDir::Files).size();
}

} // namespace

class TestKillTorture : public QObject {
    Q_OBJECT

private slots:
    void everyKillLeavesOldOrNewContent_data() {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("store entry") << Kind::store;
        QTest::newRow("appsettings.json") << Kind::appSettings;
        QTest::newRow("version.txt") << Kind::version;
    }

    void everyKillLeavesOldOrNewContent() {
        QFETCH(Kind, kind);
        const TestMachine machine;
        const int kills = killsPerFile();
        int torn = 0;
        QString firstFault;
        for (int round = 0; round < kills; ++round) {
            QProcess writer;
            writer.start(QStringLiteral(TORTURE_WRITER), {torture::kindName(kind)});
            QVERIFY2(writer.waitForReadyRead(60'000), writer.readAllStandardError().constData());
            // Somewhere within the next few writes.
            QThread::usleep(QRandomGenerator::global()->bounded(20'000));
            writer.kill();
            QVERIFY(writer.waitForFinished(30'000));
            QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
            const QString fault = check(kind, machine);
            if (!fault.isEmpty()) {
                ++torn;
                if (firstFault.isEmpty()) {
                    firstFault = fault;
                }
            }
            // Progress for the long run.
            if ((round + 1) % 100 == 0) {
                qInfo("%s: %d kills, %d torn so far", qPrintable(torture::kindName(kind)),
                      round + 1, torn);
            }
        }
        const QString folder =
            kind == Kind::store
                ? QString::fromStdString((machine.root().userFolder() / "store").string())
                : machine.hostPath(installFolder);
        qInfo("%s: %d kills, %d torn, %lld temporary files left behind",
              qPrintable(torture::kindName(kind)), kills, torn,
              static_cast<long long>(leftoverTemporaries(folder)));
        QVERIFY2(torn == 0, qPrintable(firstFault));
    }
};

QTEST_GUILESS_MAIN(TestKillTorture)
#include "kill_torture_test.moc"
