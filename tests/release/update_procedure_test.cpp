#include <QDirIterator>
#include <QTcpSocket>
#include <QTest>
#include <memory>

#include "api_install.h"
#include "auth/world_server_process.h"
#include "fake_scm.h"
#include "platform/platform.h"
#include "release_world.h"
#include "scaled_clock.h"
#include "services/config_service.h"
#include "services/update_service.h"
#include "services/windows_service.h"
#include "store_publisher.h"
#include "support/run_task.h"
#include "support/test_machine.h"

using test_support::failureOf;
using test_support::runTask;
using Json = nlohmann::ordered_json;
using Snapshot = QMap<QString, QByteArray>;
using namespace std::chrono_literals;

namespace {

QStringList texts(std::initializer_list<const char*> utf8) {
    QStringList list;
    for (const char* text : utf8) {
        list.append(QString::fromUtf8(text));
    }
    return list;
}

const QString installFolder = WindowsServiceManager::defaultInstallPath;
const QString backupFolder = installFolder + QStringLiteral(".backup");

const QStringList firstInstallationSteps{
    QStringLiteral("Téléchargement de la version 1.4.0..."), QStringLiteral("Extraction des fichiers..."),
    QStringLiteral("Installation des nouveaux fichiers..."), QStringLiteral("Mise à jour de la configuration..."),
    QStringLiteral("Configuration mise à jour"),              QStringLiteral("Configuration du service..."),
    QStringLiteral("Nettoyage..."),                           QStringLiteral("Mise à jour terminée avec succès !"),
};

std::vector<sim::ArchiveEntry> standInFiles(const std::string& version) {
    return sim::apiReleaseFiles("stand-in program " + version, 11, version);
}

std::vector<sim::ArchiveEntry> runnableFiles(const std::string& version) {
    return sim::apiReleaseFiles(sim::readWholeFile(TALVORA_QUORVEL_API_BINARY), 11, version);
}

class ScaledClockInstalled {
public:
    ScaledClockInstalled() : previous_(platform::installClock(std::make_unique<ScaledClock>())) {}
    ~ScaledClockInstalled() { platform::installClock(std::move(previous_)); }
    ScaledClockInstalled(const ScaledClockInstalled&) = delete;
    ScaledClockInstalled& operator=(const ScaledClockInstalled&) = delete;

private:
    std::unique_ptr<platform::Clock> previous_;
};

} // namespace

class UpdateProcedureTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test_support::TestMachine> machine_;
    std::unique_ptr<test_support::WorldServerProcess> world_;
    QStringList progress_;

    Json publish(const std::string& version, const std::vector<sim::ArchiveEntry>& files) const {
        return sim::publishApiRelease(sim::releaseStoreFolder(machine_->root()), world_->baseUrl().toStdString(), 11,
                                      version, files);
    }

    void update(const Json& descriptor) {
        runTask(UpdateService::performUpdate(ReleaseInfo::fromJson(descriptor), recordProgress()), 120s);
    }

    QString updateFailure(const Json& descriptor) {
        return failureOf(UpdateService::performUpdate(ReleaseInfo::fromJson(descriptor), recordProgress()));
    }

    UpdateService::ProgressCallback recordProgress() {
        progress_.clear();
        return [this](const QString& text) { progress_.append(text); };
    }

    // Every file below a folder with its content.
    Snapshot snapshot(const QString& windowsFolder) const {
        Snapshot files;
        const QString host = machine_->hostPath(windowsFolder);
        QDirIterator it(host, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            QFile in(file);
            in.open(QIODevice::ReadOnly);
            files.insert(QDir(host).relativeFilePath(file), in.readAll());
        }
        return files;
    }

    QString tempPath(const QString& name) const {
        return QString::fromStdString(platform::paths().tempFolder()) + QLatin1Char('\\') + name;
    }

    Json installedSettings() const {
        return Json::parse(machine_->readFile(installFolder + QStringLiteral("\\appsettings.json")).toStdString());
    }

    void saveRecord(qint64 httpPort, qint64 httpsPort) const {
        AppConfig record;
        record.quorvelHttpPort = httpPort;
        record.quorvelHttpsPort = httpsPort;
        record.useLettuceEncrypt = false;
        runTask(ConfigService::saveConfig(record));
    }

    void installOldVersion() const {
        machine_->writeFile(installFolder + QStringLiteral("\\Quorvel.exe"), "old program");
        machine_->writeFile(installFolder + QStringLiteral("\\version.txt"), "1.3.0");
        machine_->writeFile(installFolder + QStringLiteral("\\logs\\errors_and_above.log"), "old error\n");
    }

private slots:
    void init() {
        machine_ = std::make_unique<test_support::TestMachine>();
        world_ = std::make_unique<test_support::WorldServerProcess>(machine_->root());
    }

    void cleanup() {
        world_.reset();
        machine_.reset();
    }

    void installsAFirstTimeAndLeavesTheServiceStopped() {
        saveRecord(8080, 8443);
        std::vector<sim::ArchiveEntry> files = standInFiles("1.4.0");
        files.push_back({"docs/", ""});

        update(publish("1.4.0", files));

        QCOMPARE(progress_, firstInstallationSteps);
        const Snapshot installed = snapshot(installFolder);
        QCOMPARE(installed.keys(), texts({"Quorvel.deps.json", "Quorvel.exe", "Quorvel.runtimeconfig.json",
                                                "appsettings.json", "version.txt", "wwwroot/index.html"}));
        QCOMPARE(installed[QStringLiteral("Quorvel.exe")], QByteArray("stand-in program 1.4.0"));
        QCOMPARE(installed[QStringLiteral("version.txt")], QByteArray("1.4.0"));
        QCOMPARE(installedSettings()["Service"]["portHttp"].get<int>(), 8080);
        QVERIFY(!machine_->exists(installFolder + QStringLiteral("\\docs")));
        QVERIFY(!machine_->exists(backupFolder));
        QVERIFY(runTask(WindowsServiceManager::serviceExists()));
        QVERIFY(!runTask(WindowsServiceManager::isServiceRunning()));
        QVERIFY(!machine_->exists(tempPath(QStringLiteral("quorvel-api-sage11-1.4.0.zip"))));
        QVERIFY(!machine_->exists(tempPath(QStringLiteral("extract"))));
    }

    void updatesARunningApiAndKeepsThePreviousVersion() {
        // Real service processes need real time to start and stop.
        const ScaledClockInstalled clock;
        const quint16 httpPort = freePort();
        saveRecord(httpPort, freePort());
        update(publish("1.3.0", runnableFiles("1.3.0")));
        const ServiceResult started = runTask(WindowsServiceManager::startService(), 120s);
        QVERIFY2(started.succeeded, qPrintable(started.message));
        machine_->writeFile(installFolder + QStringLiteral("\\data\\keys.db"), "keys");
        machine_->writeFile(backupFolder + QStringLiteral("\\from-an-earlier-update.txt"), "old");
        const Snapshot previous = snapshot(installFolder);

        update(publish("v1.4.0", runnableFiles("1.4.0")));

        QCOMPARE(progress_, texts({"Téléchargement de la version v1.4.0...", "Extraction des fichiers...",
                                         "Arrêt du service...", "Sauvegarde de l'ancienne version...",
                                         "Installation des nouveaux fichiers...",
                                         "Mise à jour de la configuration...", "Configuration mise à jour",
                                         "Configuration du service...", "Démarrage du service...", "Nettoyage...",
                                         "Mise à jour terminée avec succès !"}));
        QCOMPARE(snapshot(backupFolder), previous);
        const Snapshot installed = snapshot(installFolder);
        QCOMPARE(installed[QStringLiteral("version.txt")], QByteArray("v1.4.0"));
        QVERIFY(installed[QStringLiteral("wwwroot/index.html")].contains("1.4.0"));
        QVERIFY(!installed.contains(QStringLiteral("data/keys.db")));
        QCOMPARE(installedSettings()["Service"]["portHttp"].get<int>(), int(httpPort));
        QVERIFY(runTask(WindowsServiceManager::isServiceRunning()));
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, httpPort);
        QVERIFY(probe.waitForConnected(10000));
    }

    void failsBeforeTouchingTheInstallation_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("failure");
        QTest::newRow("entry climbing out of the extract folder")
            << QStringLiteral("climbing entry")
            << QStringLiteral("Exception: Extraction impossible: l'entrée « ../../escaped.txt » sortirait");
        QTest::newRow("http download address")
            << QStringLiteral("http") << QStringLiteral("Exception: Téléchargement refusé: l'adresse http://");
        QTest::newRow("error page instead of an archive")
            << QStringLiteral("error page")
            << QStringLiteral("Exception: Extraction impossible: le fichier téléchargé n'est pas une archive ZIP valide");
        QTest::newRow("digest that does not match")
            << QStringLiteral("digest")
            << QStringLiteral("Exception: L'empreinte SHA-256 de l'archive téléchargée ne correspond pas");
        QTest::newRow("size that does not match")
            << QStringLiteral("size") << QStringLiteral("Exception: L'archive téléchargée fait");
        QTest::newRow("file name with a folder")
            << QStringLiteral("file name") << QStringLiteral("Exception: Nom d'archive refusé");
    }

    void failsBeforeTouchingTheInstallation() {
        QFETCH(QString, fault);
        QFETCH(QString, failure);
        installOldVersion();
        const Snapshot before = snapshot(installFolder);
        std::vector<sim::ArchiveEntry> files = standInFiles("1.4.0");
        if (fault == QStringLiteral("climbing entry")) {
            files.push_back({"../../escaped.txt", "escaped"});
        }
        Json descriptor = publish("1.4.0", files);
        if (fault == QStringLiteral("http")) {
            descriptor["downloadUrl"] = QString::fromStdString(descriptor["downloadUrl"])
                                            .replace(QStringLiteral("https://"), QStringLiteral("http://"))
                                            .toStdString();
        } else if (fault == QStringLiteral("error page")) {
            // A store without digests: the page itself reaches the extraction.
            descriptor.erase("sha256");
            descriptor["downloadUrl"] = world_->baseUrl().toStdString() + "/releases/api/11/missing.zip";
        } else if (fault == QStringLiteral("digest")) {
            descriptor["sha256"] = sim::sha256Hex("another archive");
        } else if (fault == QStringLiteral("size")) {
            descriptor["size"] = descriptor["size"].get<qint64>() + 1;
        } else if (fault == QStringLiteral("file name")) {
            descriptor["filename"] = "..\\quorvel.zip";
        }

        const QString actual = updateFailure(descriptor);

        QVERIFY2(actual.startsWith(failure), qPrintable(actual));
        QCOMPARE(snapshot(installFolder), before);
        QVERIFY(!machine_->exists(backupFolder));
        QVERIFY(!machine_->exists(QStringLiteral("C:\\Users\\technicien\\AppData\\Local\\escaped.txt")));
        QVERIFY(!runTask(WindowsServiceManager::serviceExists()));
        if (fault == QStringLiteral("http") || fault == QStringLiteral("file name")) {
            QVERIFY(world_->requests().empty());
        }
    }

    void emptiesTheExtractFolderLeftByAnInterruptedUpdate() {
        machine_->writeFile(tempPath(QStringLiteral("extract\\left-over.dll")), "from an interrupted update");
        update(publish("1.4.0", standInFiles("1.4.0")));
        QVERIFY(!snapshot(installFolder).contains(QStringLiteral("left-over.dll")));
    }

    void completesWithoutSettingsInTheArchive() {
        std::vector<sim::ArchiveEntry> files;
        for (const sim::ArchiveEntry& entry : standInFiles("1.4.0")) {
            if (entry.name != "appsettings.json") {
                files.push_back(entry);
            }
        }
        update(publish("1.4.0", files));
        QCOMPARE(progress_.last(), QStringLiteral("Mise à jour terminée avec succès !"));
        QVERIFY(!machine_->exists(installFolder + QStringLiteral("\\appsettings.json")));
    }

    void givesUpWhenTheServiceDoesNotStopInFiveMinutes() {
        installOldVersion();
        const Snapshot before = snapshot(installFolder);
        const Json descriptor = publish("1.4.0", standInFiles("1.4.0"));
        FakeScmInstalled scm(*machine_);
        scm->states = {platform::service_state::Running};

        const std::chrono::milliseconds waitedBefore = machine_->clock().elapsed();
        const int waitsBefore = machine_->clock().sleepCount();

        QCOMPARE(updateFailure(descriptor),
                 QStringLiteral("Exception: Le service ne s'est pas arrêté en 5 minutes: mise à jour interrompue"));
        // The stop's one poll of a second, then 150 polls of 2 seconds.
        QCOMPARE(machine_->clock().elapsed() - waitedBefore,
                 std::chrono::milliseconds(1000 + 150 * 2000));
        QCOMPARE(machine_->clock().sleepCount() - waitsBefore, 1 + 150);
        QCOMPARE(progress_.last(), QStringLiteral("Arrêt du service..."));
        QCOMPARE(snapshot(installFolder), before);
    }
};

QTEST_GUILESS_MAIN(UpdateProcedureTest)
#include "update_procedure_test.moc"
