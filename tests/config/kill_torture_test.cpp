// Kills a process with SIGKILL while it rewrites the store entry,
// appsettings.json or version.txt, and checks after every kill that the file
// holds the old content or the new one, byte for byte, and reads without
// error. Kills a process the same way while it updates the API, and checks
// that what the next start finds and undoes leaves one whole version
// installed. TALVORA_TORTURE_KILLS sets the number of kills per file.
#include "platform/platform.h"
#include "services/app_settings_service.h"
#include "services/release/update_journal.h"
#include "services/update_service.h"
#include "services/windows_service.h"
#include "support/run_task.h"
#include "support/test_machine.h"
#include "support/world_server_process.h"
#include "torture_contents.h"
#include "uninstall_registry.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QtTest>

using test_support::runTask;
using test_support::TestMachine;
using torture::Kind;
using namespace std::chrono_literals;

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

// Every file below the folder, by its path relative to it, with its content.
QMap<QString, QByteArray> filesBelow(const QString& hostFolder) {
    QMap<QString, QByteArray> files;
    QDirIterator it(hostFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        file.open(QIODevice::ReadOnly);
        files.insert(QDir(hostFolder).relativeFilePath(file.fileName()), file.readAll());
    }
    return files;
}

// What the next start does, then what it leaves: one version whole, nothing of another.
QString checkUpdate(const TestMachine& machine, int& undone) {
    const std::optional<ServiceResult> recovered =
        runTask(UpdateService::recoverInterruptedUpdate(), 60s);
    if (recovered) {
        if (!recovered->succeeded) {
            return QStringLiteral("mise à jour interrompue non annulée: ") + recovered->message;
        }
        ++undone;
    }
    if (machine.exists(UpdateJournal::pathFor(installFolder))) {
        return QStringLiteral("journal de mise à jour laissé");
    }
    const std::optional<QString> version = runTask(WindowsServiceManager::getInstalledApiVersion());
    if (!version) {
        return QStringLiteral("version.txt absent");
    }
    QMap<QString, QByteArray> expected{{QStringLiteral("version.txt"), version->toUtf8()}};
    for (const auto& [name, content] : torture::apiReleaseContent(*version)) {
        expected.insert(QString::fromStdString(name), QByteArray::fromStdString(content));
    }
    const QMap<QString, QByteArray> installed = filesBelow(machine.hostPath(installFolder));
    if (installed != expected) {
        return QStringLiteral("dossier d'installation de la version %1 incomplet ou mêlé: %2")
            .arg(*version, QStringList(installed.keys()).join(QStringLiteral(", ")));
    }
    return {};
}

QString check(Kind kind, const TestMachine& machine, int& undone) {
    try {
        switch (kind) {
        case Kind::store:
            return checkStore();
        case Kind::appSettings:
            return checkAppSettings(machine);
        case Kind::version:
            return checkVersion(machine);
        case Kind::update:
            return checkUpdate(machine, undone);
        }
    } catch (const std::exception& error) {
        return QStringLiteral("lecture en erreur: ") + errorText(error);
    }
    return {};
}

// Reads the writer's output until that line, at most a minute.
bool waitForLine(QProcess& writer, const QByteArray& line) {
    QByteArray output;
    while (!output.contains(line)) {
        if (!writer.waitForReadyRead(60'000)) {
            return false;
        }
        output += writer.readAllStandardOutput();
    }
    return true;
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
        QTest::newRow("API update") << Kind::update;
    }

    void everyKillLeavesOldOrNewContent() {
        QFETCH(Kind, kind);
        const TestMachine machine;
        std::unique_ptr<test_support::WorldServerProcess> world;
        if (kind == Kind::update) {
            world = std::make_unique<test_support::WorldServerProcess>(machine.root());
            sim::UninstallRegistry(machine.root())
                .set(
                    sim::RegistryView::Wow6432, "{Sage100-11}",
                    {{"DisplayName", "Sage 100 Gestion Commerciale"}, {"DisplayVersion", "11.00"}});
        }
        // An update takes far longer than a file's write, and only part of it
        // changes the install folder: its kill falls somewhere after the
        // update says it saves the previous version.
        const quint32 killWindowMicroseconds = kind == Kind::update ? 15'000 : 20'000;
        const int kills = killsPerFile();
        int torn = 0;
        int undone = 0;
        QString firstFault;
        for (int round = 0; round < kills; ++round) {
            QProcess writer;
            writer.start(QStringLiteral(TORTURE_WRITER), {torture::kindName(kind)});
            QVERIFY2(writer.waitForReadyRead(60'000), writer.readAllStandardError().constData());
            if (kind == Kind::update) {
                QVERIFY2(waitForLine(writer, "Sauvegarde de l'ancienne version..."),
                         writer.readAllStandardError().constData());
            }
            // Somewhere within the next few writes.
            QThread::usleep(QRandomGenerator::global()->bounded(killWindowMicroseconds));
            writer.kill();
            QVERIFY(writer.waitForFinished(30'000));
            QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
            const QString fault = check(kind, machine, undone);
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
        qInfo("%s: %d kills, %d torn, %d undone at the next start, %lld temporary files left "
              "behind",
              qPrintable(torture::kindName(kind)), kills, torn, undone,
              static_cast<long long>(leftoverTemporaries(folder)));
        QVERIFY2(torn == 0, qPrintable(firstFault));
    }
};

QTEST_GUILESS_MAIN(TestKillTorture)
#include "kill_torture_test.moc"
