/*
 * Runs whole API updates against a simulated Windows machine and a local store server, and
 * compares the folders, the service, the progress texts and the messages with what is expected. A
 * test usually publishes a signed release, fetches it back as the dashboard would, and hands it to
 * UpdateService::performUpdate. Other tests lay out the folders and the journal of an update cut
 * short and call recoverInterruptedUpdate. The machine and the server are new for each test row,
 * and everything on disk lies below the machine's root. Time is simulated unless a test installs a
 * scaled clock for real service processes.
 */
#include "platform/app_error.h"
#include "platform/platform.h"
#include "release_world.h"
#include "services/config_service.h"
#include "services/release/update_journal.h"
#include "services/s3_release_service.h"
#include "services/update_service.h"
#include "services/windows_service.h"
#include "store_publisher.h"
#include "support/api_install.h"
#include "support/fake_scm.h"
#include "support/installed_clock.h"
#include "support/run_task.h"
#include "support/scaled_clock.h"
#include "support/test_machine.h"
#include "support/world_server_process.h"
#include "uninstall_registry.h"

#include <QDirIterator>
#include <QTcpSocket>
#include <QTest>
#include <memory>

using test_support::failureOf;
using test_support::runTask;
using Json = nlohmann::ordered_json;
using Snapshot = QMap<QString, QByteArray>;
using namespace std::chrono_literals;

using test_support::InstalledClock;

namespace {

QStringList texts(std::initializer_list<const char*> utf8) {
    QStringList list;
    for (const char* text : utf8) {
        list.append(QString::fromUtf8(text));
    }
    return list;
}

const QString installFolder = WindowsServiceManager::defaultInstallPath;
// The previous version is kept in this sibling of the install folder. After a successful update
// over an installation it holds that installation; after a restore it must be gone, because it was
// moved back.
const QString backupFolder = installFolder + QStringLiteral(".backup");

// A first installation has nothing to stop, save or start again, so those three steps are missing
// here; updatesARunningApiAndKeepsThePreviousVersion lists them.
const QStringList firstInstallationSteps{
    QStringLiteral("Téléchargement de la version 1.4.0..."),
    QStringLiteral("Extraction des fichiers..."),
    QStringLiteral("Installation des nouveaux fichiers..."),
    QStringLiteral("Mise à jour de la configuration..."),
    QStringLiteral("Configuration mise à jour"),
    QStringLiteral("Configuration du service..."),
    QStringLiteral("Nettoyage..."),
    QStringLiteral("Mise à jour terminée avec succès !"),
};

std::vector<sim::ArchiveEntry> standInFiles(const std::string& version) {
    return sim::apiReleaseFiles("stand-in program " + version, 11, version);
}

// Holds the real API program, for tests in which the service must start and listen on its port.
std::vector<sim::ArchiveEntry> runnableFiles(const std::string& version) {
    return sim::apiReleaseFiles(sim::readWholeFile(TALVORA_QUORVEL_API_BINARY), 11, version);
}

// Time passes at once, as on the fake clock; the first wait runs an action,
// as another process could while the update waits for the service to stop.
class ActingClock : public test_support::FakeClock {
public:
    explicit ActingClock(std::function<void()> action) : action_(std::move(action)) {}
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override {
        if (action_) {
            // The member is emptied before the action is called, so the action runs once, even if
            // it were to wait on this clock itself.
            std::exchange(action_, nullptr)();
        }
        // The simulated time still advances, so limits counted on this clock keep working.
        co_await FakeClock::sleep(duration);
    }

private:
    std::function<void()> action_;
};

} // namespace

// Each test row gets its own machine and server from init(). The helpers turn Windows paths into
// host paths through machine_, so they can be used only between init() and cleanup().
class UpdateProcedureTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test_support::TestMachine> machine_;
    std::unique_ptr<test_support::WorldServerProcess> world_;
    // Holds the steps of the latest update only, since recordProgress() clears it. A test that
    // updates twice therefore compares the second update alone.
    QStringList progress_;

    // Descriptors signed with this key are accepted; one signed with a freshly generated key is
    // refused, as the "unknown key" row shows.
    sim::WorldSigningKey worldKey() const {
        return sim::WorldSigningKey::ensure(sim::worldFolder(machine_->root()));
    }

    std::filesystem::path storeFile(const std::string& name) const {
        return sim::releaseStoreFolder(machine_->root()) / "releases" / "api" / "11" / name;
    }

    // The returned descriptor is what offered() later compares with the store's answer, and what
    // the fault rows alter before they write it back.
    Json publish(const std::string& version, const std::vector<sim::ArchiveEntry>& files) const {
        return sim::publishApiRelease(sim::releaseStoreFolder(machine_->root()),
                                      world_->baseUrl().toStdString(), 11, version, files,
                                      worldKey());
    }

    // Rewrites the store's latest.json, signed with the given key.
    Json republish(Json descriptor, const sim::WorldSigningKey& key) const {
        sim::writeFileAtomically(storeFile("latest.json"), descriptor.dump(2));
        // Signed after the write, because the signature covers the file as it now stands. Any
        // later change to latest.json needs a new signature, or the update refuses it.
        sim::signStoreFile(storeFile("latest.json"), key);
        return descriptor;
    }

    // The release as the dashboard gets it from the store, which must be the
    // one the test published.
    ReleaseInfo offered(const Json& descriptor) const {
        // Only the version is compared. A descriptor with another fault, such as a missing digest,
        // still passes here, so that performUpdate is the one to refuse it.
        const std::optional<ReleaseInfo> release =
            runTask(UpdateService::getLatestApiReleaseInfo());
        if (!release ||
            release->version.toStdString() != descriptor["version"].get<std::string>()) {
            // An exception is used because QVERIFY returns without a value and so cannot stand in
            // a function that returns one.
            throw std::runtime_error("the store does not offer the published release");
        }
        return *release;
    }

    void update(const Json& descriptor) {
        // A failed update throws out of this call and fails the test; tests that expect a failure
        // go through updateFailure() or failureOf(). The limit of 120 seconds leaves room for real
        // service processes to stop and start.
        runTask(UpdateService::performUpdate(offered(descriptor), recordProgress()), 120s);
    }

    QString updateFailure(const Json& descriptor) {
        return failureOf(UpdateService::performUpdate(offered(descriptor), recordProgress()));
    }

    // Looks through the requests the server has recorded. No path ending in .zip means that the
    // update was refused before the download began.
    bool archiveWasRequested() const {
        for (const nlohmann::json& request : world_->requests()) {
            if (request["path"].get<std::string>().ends_with(".zip")) {
                return true;
            }
        }
        return false;
    }

    // The update's private folders left in the temporary folder.
    QStringList workFolders() const {
        // A temporary folder that does not exist gives an empty list too, so the check also holds
        // when the update stopped before creating anything there.
        return QDir(machine_->hostPath(QString::fromStdString(platform::paths().tempFolder())))
            .entryList({QStringLiteral("talvora-*")}, QDir::Dirs);
    }

    UpdateService::ProgressCallback recordProgress() {
        progress_.clear();
        // The callback writes into this object, so it must not be called after the test object is
        // gone.
        return [this](const QString& text) { progress_.append(text); };
    }

    // Every file below a folder with its content.
    Snapshot snapshot(const QString& windowsFolder) const {
        Snapshot files;
        const QString host = machine_->hostPath(windowsFolder);
        // A missing folder gives an empty map, and empty folders leave no trace in it. Tests that
        // care about a folder itself therefore also ask machine_->exists().
        QDirIterator it(host, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            QFile in(file);
            in.open(QIODevice::ReadOnly);
            // Keys are relative and use forward slashes, such as "wwwroot/index.html". This is
            // what lets the snapshot of the install folder be compared directly with that of the
            // backup folder.
            files.insert(QDir(host).relativeFilePath(file), in.readAll());
        }
        return files;
    }

    QString tempPath(const QString& name) const {
        return QString::fromStdString(platform::paths().tempFolder()) + QLatin1Char('\\') + name;
    }

    // Parsing throws when the file is missing or is not JSON, so a test that calls this also
    // checks that the settings were written.
    Json installedSettings() const {
        return Json::parse(
            machine_->readFile(installFolder + QStringLiteral("\\appsettings.json")).toStdString());
    }

    // The update copies these ports into the installed appsettings.json. Port 8080 saved here is
    // read back later as portHttp in the "Service" section.
    void saveRecord(qint64 httpPort, qint64 httpsPort) const {
        AppConfig record;
        record.quorvelHttpPort = httpPort;
        record.quorvelHttpsPort = httpsPort;
        record.useLettuceEncrypt = false;
        runTask(ConfigService::saveConfig(record));
    }

    // Version 1.3.0 with a program and a log, but without a dependency manifest, settings or a
    // registered service. Tests that need a service add a fake one or install a runnable release
    // instead.
    void installOldVersion() const {
        machine_->writeFile(installFolder + QStringLiteral("\\Quorvel.exe"), "old program");
        machine_->writeFile(installFolder + QStringLiteral("\\version.txt"), "1.3.0");
        machine_->writeFile(installFolder + QStringLiteral("\\logs\\errors_and_above.log"),
                            "old error\n");
    }

private slots:
    // QTest calls this before every data row as well as before every plain test. The machine comes
    // first because the server works in its folder, and the registry entry makes Sage 11 the
    // installed line, which publish() and storeFile() rely on.
    void init() {
        machine_ = std::make_unique<test_support::TestMachine>();
        world_ = std::make_unique<test_support::WorldServerProcess>(machine_->root());
        sim::UninstallRegistry(machine_->root())
            .set(sim::RegistryView::Wow6432, "{Sage100-11}",
                 {{"DisplayName", "Sage 100 Gestion Commerciale"}, {"DisplayVersion", "11.00"}});
    }

    void cleanup() {
        // The server goes first, since it works in the folder that belongs to the machine.
        world_.reset();
        machine_.reset();
    }

    void installsAFirstTimeAndLeavesTheServiceStopped() {
        saveRecord(8080, 8443);
        std::vector<sim::ArchiveEntry> files = standInFiles("1.4.0");
        // An archive entry that is only a folder. No docs folder may appear in the installation,
        // because the update brings over files and creates just the folders they need.
        files.push_back({"docs/", ""});

        update(publish("1.4.0", files));

        QCOMPARE(progress_, firstInstallationSteps);
        const Snapshot installed = snapshot(installFolder);
        // The map is sorted by character code, so the names with a capital Q come before
        // "appsettings.json". The list also shows that nothing else was installed.
        QCOMPARE(installed.keys(),
                 texts({"Quorvel.deps.json", "Quorvel.exe", "Quorvel.runtimeconfig.json",
                        "appsettings.json", "version.txt", "wwwroot/index.html"}));
        QCOMPARE(installed[QStringLiteral("Quorvel.exe")], QByteArray("stand-in program 1.4.0"));
        QCOMPARE(installed[QStringLiteral("version.txt")], QByteArray("1.4.0"));
        QCOMPARE(installedSettings()["Service"]["portHttp"].get<int>(), 8080);
        QVERIFY(!machine_->exists(installFolder + QStringLiteral("\\docs")));
        QVERIFY(!machine_->exists(backupFolder));
        // The service is registered but not started: there was no running service before, and an
        // update brings back only the state it found.
        QVERIFY(runTask(WindowsServiceManager::serviceExists()));
        QVERIFY(!runTask(WindowsServiceManager::isServiceRunning()));
        QVERIFY(workFolders().isEmpty());
    }

    void updatesARunningApiAndKeepsThePreviousVersion() {
        // Real service processes need real time to start and stop.
        const InstalledClock<ScaledClock> clock;
        // The service really listens on this port, so it has to be one that is free on the host.
        const quint16 httpPort = freePort();
        saveRecord(httpPort, freePort());
        update(publish("1.3.0", runnableFiles("1.3.0")));
        // The first installation leaves the service stopped, so it is started here; only then does
        // the next update have a running service to stop and start again.
        const ServiceResult started = runTask(WindowsServiceManager::startService(), 120s);
        QVERIFY2(started.succeeded, qPrintable(started.message));
        // A file that belongs to no release. It must end up in the backup with the rest of the old
        // folder and must not be carried over to the new version.
        machine_->writeFile(installFolder + QStringLiteral("\\data\\keys.db"), "keys");
        // Left over from an earlier update. The backup is replaced, not merged, so this file must
        // be gone afterwards, which the exact comparison with the previous snapshot proves.
        machine_->writeFile(backupFolder + QStringLiteral("\\from-an-earlier-update.txt"), "old");
        const Snapshot previous = snapshot(installFolder);

        update(publish("v1.4.0", runnableFiles("1.4.0")));

        QCOMPARE(progress_,
                 texts({"Téléchargement de la version v1.4.0...", "Extraction des fichiers...",
                        "Arrêt du service...", "Sauvegarde de l'ancienne version...",
                        "Installation des nouveaux fichiers...",
                        "Mise à jour de la configuration...", "Configuration mise à jour",
                        "Configuration du service...", "Démarrage du service...", "Nettoyage...",
                        "Mise à jour terminée avec succès !"}));
        QCOMPARE(snapshot(backupFolder), previous);
        const Snapshot installed = snapshot(installFolder);
        // The text comes from the published version, "v1.4.0", and is kept as written: the files
        // in the archive were made for "1.4.0" without the v.
        QCOMPARE(installed[QStringLiteral("version.txt")], QByteArray("v1.4.0"));
        QVERIFY(installed[QStringLiteral("wwwroot/index.html")].contains("1.4.0"));
        QVERIFY(!installed.contains(QStringLiteral("data/keys.db")));
        // The new archive brings its own settings file, so the port is there only because the
        // update wrote the saved record into it again.
        QCOMPARE(installedSettings()["Service"]["portHttp"].get<int>(), int(httpPort));
        QVERIFY(runTask(WindowsServiceManager::isServiceRunning()));
        // A running state alone does not show that the API answers, so the test also connects to
        // the port, waiting up to 10 seconds.
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, httpPort);
        QVERIFY(probe.waitForConnected(10000));
    }

    void restoresThePreviousVersionWhenTheNewOneDoesNotStart() {
        const InstalledClock<ScaledClock> clock;
        const quint16 httpPort = freePort();
        saveRecord(httpPort, freePort());
        update(publish("1.3.0", runnableFiles("1.3.0")));
        const ServiceResult started = runTask(WindowsServiceManager::startService(), 120s);
        QVERIFY2(started.succeeded, qPrintable(started.message));
        // Read before the failing update, so that the restored program can be compared byte for
        // byte.
        const QByteArray previousProgram =
            machine_->readFile(installFolder + QStringLiteral("\\Quorvel.exe"));
        // A release whose program is no program at all.
        const ReleaseInfo broken = offered(publish("1.4.0", standInFiles("1.4.0")));

        QString failure;
        // The call is written out because runTask takes the longer limit that a failed start, a
        // restore and a second start need. If the update succeeded by mistake, the text would stay
        // empty and the next check would fail.
        try {
            runTask(UpdateService::performUpdate(broken, recordProgress()), 120s);
        } catch (const std::exception& error) {
            failure = errorText(error);
        }

        // Only the beginning is compared: the outcome of the restore, then the first words of the
        // cause. The details of the failed start follow and may vary.
        QVERIFY2(failure.startsWith(QStringLiteral(
                     "Exception: La mise à jour a échoué et la version précédente a été "
                     "restaurée (le service fonctionne de nouveau): Exception: Le service ne "
                     "fonctionne pas avec la nouvelle version")),
                 qPrintable(failure));
        QCOMPARE(machine_->readFile(installFolder + QStringLiteral("\\version.txt")),
                 QByteArray("1.3.0"));
        QCOMPARE(machine_->readFile(installFolder + QStringLiteral("\\Quorvel.exe")),
                 previousProgram);
        // The backup is moved back into place, not copied, so none is left after a restore.
        QVERIFY(!machine_->exists(backupFolder));
        QVERIFY(runTask(WindowsServiceManager::isServiceRunning()));
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, httpPort);
        QVERIFY(probe.waitForConnected(10000));
    }

    // The fault names the branch the test takes, and the failure is the beginning of the expected
    // message. Rows stop before parts that vary, such as sizes, dates and the server's address. A
    // new row needs its branch below and, if it is refused before the download, a place in
    // refusedBeforeDownload.
    void failsBeforeTouchingTheInstallation_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("failure");
        QTest::newRow("unsigned descriptor")
            << QStringLiteral("unsigned")
            << QStringLiteral("Exception: Signature de latest.json introuvable (statut 404): rien "
                              "n'a été modifié");
        QTest::newRow("descriptor changed after signing")
            << QStringLiteral("changed")
            << QStringLiteral("Exception: La signature de latest.json n'est pas celle de "
                              "l'éditeur: rien n'a été modifié");
        QTest::newRow("descriptor signed with an unknown key")
            << QStringLiteral("unknown key")
            << QStringLiteral("Exception: La signature de latest.json n'est pas celle de "
                              "l'éditeur: rien n'a été modifié");
        QTest::newRow("signed descriptor without digest")
            << QStringLiteral("no digest")
            << QStringLiteral("Exception: Mise à jour refusée: latest.json ne donne pas");
        QTest::newRow("entry climbing out of the extract folder")
            << QStringLiteral("climbing entry")
            << QStringLiteral(
                   "Exception: Extraction impossible: l'entrée « ../../escaped.txt » sortirait");
        // Windows reserves AUX as a device name in every folder, so such an entry does not name an
        // ordinary file even though its path stays inside the extract folder.
        QTest::newRow("entry with a device name")
            << QStringLiteral("device name")
            << QStringLiteral("Exception: Extraction impossible: l'entrée « bin/AUX » sortirait");
        QTest::newRow("http download address")
            << QStringLiteral("http")
            << QStringLiteral("Exception: Téléchargement refusé: l'adresse http://");
        QTest::newRow("error page instead of an archive")
            << QStringLiteral("error page")
            << QStringLiteral("Exception: Erreur lors du téléchargement de l'archive: 404");
        QTest::newRow("archive that is not the signed one")
            << QStringLiteral("other archive")
            << QStringLiteral(
                   "Exception: L'empreinte SHA-256 de l'archive téléchargée ne correspond pas");
        QTest::newRow("archive larger than signed")
            << QStringLiteral("larger")
            << QStringLiteral("Exception: Téléchargement interrompu: le fichier dépasse les");
        QTest::newRow("archive smaller than signed")
            << QStringLiteral("smaller") << QStringLiteral("Exception: L'archive téléchargée fait");
        QTest::newRow("file name with a folder")
            << QStringLiteral("file name") << QStringLiteral("Exception: Nom d'archive refusé");
        QTest::newRow("release older than the installed one")
            << QStringLiteral("older")
            << QStringLiteral("Exception: Mise à jour refusée: la version 1.2.0 est plus ancienne "
                              "que la version installée 1.3.0; rien n'a été modifié");
        QTest::newRow("descriptor expired since the offer")
            << QStringLiteral("expired")
            << QStringLiteral("Exception: Le magasin de versions n'est pas à jour: latest.json a "
                              "expiré le");
        QTest::newRow("another Sage line's signed descriptor")
            << QStringLiteral("other line")
            << QStringLiteral("Exception: latest.json refusé: ce fichier signé est celui de la "
                              "version pour Sage 10, servi à l'adresse");
        QTest::newRow("another signed file at the descriptor's address")
            << QStringLiteral("other kind")
            << QStringLiteral("Exception: latest.json refusé: le magasin sert à sa place un "
                              "fichier signé qui décrit les installateurs Objets Métiers, pas la "
                              "dernière version de l'API Quorvel");
        QTest::newRow("descriptor signed before it said what it is")
            << QStringLiteral("older format")
            << QStringLiteral("Exception: Le magasin de versions n'est pas à jour: latest.json est "
                              "signé dans un format antérieur, sans « kind » ni « expires »");
    }

    void failsBeforeTouchingTheInstallation() {
        QFETCH(QString, fault);
        QFETCH(QString, failure);
        installOldVersion();
        // Taken before any fault is prepared. Every row must leave the install folder exactly like
        // this, whatever the reason for the refusal.
        const Snapshot before = snapshot(installFolder);
        std::vector<sim::ArchiveEntry> files = standInFiles("1.4.0");
        if (fault == QStringLiteral("climbing entry")) {
            files.push_back({"../../escaped.txt", "escaped"});
        } else if (fault == QStringLiteral("device name")) {
            files.push_back({"bin/AUX", "device"});
        }
        // 1.2.0 is older than the 1.3.0 that installOldVersion() wrote, so this release is refused
        // although its signature and archive are in order.
        Json descriptor = fault == QStringLiteral("older") ? publish("1.2.0", standInFiles("1.2.0"))
                                                           : publish("1.4.0", files);
        // Worked out before the faults are applied, since one of them changes the file name in the
        // descriptor.
        const std::filesystem::path archive = storeFile(descriptor["filename"].get<std::string>());
        // What the store serves in place of the descriptor it signed, as the
        // manager would have been offered it.
        std::optional<ReleaseInfo> replayed;
        // The release keeps the version and address of the good descriptor, but its bytes are
        // those of the file just put in the store. The signature fits those bytes, so the refusal
        // has to come from what they say. The file must be rewritten before its bytes are read.
        const auto serve = [&](const Json& signedFile, const sim::WorldSigningKey& key) {
            republish(signedFile, key);
            replayed = ReleaseInfo::fromJson(descriptor);
            replayed->descriptorUrl = S3ReleaseService::descriptorUrl(11);
            replayed->descriptorBytes =
                QByteArray::fromStdString(sim::readWholeFile(storeFile("latest.json")));
        };
        if (fault == QStringLiteral("unsigned")) {
            // The descriptor stays and only its signature goes, so the request for the signature
            // gets the 404 that the message quotes.
            std::filesystem::remove(storeFile("latest.json.sig"));
        } else if (fault == QStringLiteral("changed")) {
            descriptor["sha256"] = sim::sha256Hex("another archive");
            // Written without signing again: the signature in the store still belongs to the
            // earlier content.
            sim::writeFileAtomically(storeFile("latest.json"), descriptor.dump(2));
        } else if (fault == QStringLiteral("unknown key")) {
            // The signature fits the file, but the key is not the publisher's. The message is the
            // same as for changed content.
            descriptor = republish(descriptor, sim::WorldSigningKey::generate());
        } else if (fault == QStringLiteral("no digest")) {
            // Removed before the file is signed again, so the signature is valid and the missing
            // digest is the only reason to refuse. The other rows that pass worldKey() work the
            // same way.
            descriptor.erase("sha256");
            descriptor = republish(descriptor, worldKey());
        } else if (fault == QStringLiteral("http")) {
            descriptor["downloadUrl"] =
                QString::fromStdString(descriptor["downloadUrl"])
                    .replace(QStringLiteral("https://"), QStringLiteral("http://"))
                    .toStdString();
            descriptor = republish(descriptor, worldKey());
        } else if (fault == QStringLiteral("error page")) {
            // The descriptor is validly signed but names an archive the store does not have, so
            // this row does reach the download and stops at its status.
            descriptor["downloadUrl"] =
                world_->baseUrl().toStdString() + "/releases/api/11/missing.zip";
            descriptor = republish(descriptor, worldKey());
        } else if (fault == QStringLiteral("other archive")) {
            std::string bytes = sim::readWholeFile(archive);
            // Flips the lowest bit of the middle byte, for example 0x41 to 0x40. The size stays as
            // signed, so only the digest can tell the difference.
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 1);
            sim::writeFileAtomically(archive, bytes);
        } else if (fault == QStringLiteral("larger")) {
            // Far more than the signed size: the download stops at that size.
            std::vector<sim::ArchiveEntry> padded = standInFiles("1.4.0");
            // The padding adds 8 * 1024 * 1024 = 8,388,608 characters after a digest. The archive
            // is replaced after publishing, so the signed size is still that of the small one.
            padded.push_back(
                {"padding.bin", sim::sha256Hex("seed") + std::string(8 * 1024 * 1024, 'p'), false});
            sim::writeZip(archive, padded);
        } else if (fault == QStringLiteral("smaller")) {
            // Cut to its first 100 bytes. The download ends normally, but the size is below the
            // signed one.
            sim::writeFileAtomically(archive, sim::readWholeFile(archive).substr(0, 100));
        } else if (fault == QStringLiteral("file name")) {
            // The name points one folder up. It is refused as a name before anything is
            // downloaded, so no file is ever created from it.
            descriptor["filename"] = "..\\quorvel.zip";
            descriptor = republish(descriptor, worldKey());
        } else if (fault == QStringLiteral("other line")) {
            // Published properly for Sage 10 in its own folder, then served at the address for
            // Sage 11. Version and key are right; only the Sage line inside the file is wrong.
            Json otherLine = sim::publishApiRelease(
                sim::releaseStoreFolder(machine_->root()), world_->baseUrl().toStdString(), 10,
                "1.4.0", sim::apiReleaseFiles("stand-in program 1.4.0", 10, "1.4.0"), worldKey());
            serve(otherLine, worldKey());
        } else if (fault == QStringLiteral("other kind")) {
            // Has a valid signature and an expiry like any published file, so that its kind is
            // what gets it refused.
            serve({{"kind", "objets-metiers-installers"},
                   {"expires", sim::defaultExpiry()},
                   {"files", Json::object()}},
                  worldKey());
        } else if (fault == QStringLiteral("older format")) {
            Json older = descriptor;
            older.erase("kind");
            older.erase("sageLine");
            older.erase("expires");
            serve(older, worldKey());
        }
        // The replayed rows skip offered(), which insists that the store answers with the
        // published release.
        const ReleaseInfo release = replayed ? *replayed : offered(descriptor);
        if (fault == QStringLiteral("expired")) {
            // The clock moves only after the offer, so the descriptor was current when it was
            // offered and has expired, 31 days later, when the update checks it.
            machine_->clock().setNow(QDateTime::currentDateTimeUtc().addDays(31));
        }

        const QString actual = failureOf(UpdateService::performUpdate(release, recordProgress()));

        QVERIFY2(actual.startsWith(failure), qPrintable(actual));
        // Together these checks show that nothing began: the folder is unchanged, no backup was
        // made, no service was registered and no private folder is left.
        QCOMPARE(snapshot(installFolder), before);
        QVERIFY(!machine_->exists(backupFolder));
        QVERIFY(!machine_->exists(
            QStringLiteral("C:\\Users\\technicien\\AppData\\Local\\escaped.txt")));
        QVERIFY(!runTask(WindowsServiceManager::serviceExists()));
        QVERIFY(workFolders().isEmpty());
        // The six faults missing from this list concern the archive itself or what its address
        // returns, so they show only once the archive has been requested.
        const QStringList refusedBeforeDownload{
            QStringLiteral("unsigned"),    QStringLiteral("changed"),
            QStringLiteral("unknown key"), QStringLiteral("no digest"),
            QStringLiteral("http"),        QStringLiteral("file name"),
            QStringLiteral("older"),       QStringLiteral("expired"),
            QStringLiteral("other line"),  QStringLiteral("other kind"),
            QStringLiteral("older format")};
        if (refusedBeforeDownload.contains(fault)) {
            QVERIFY(!archiveWasRequested());
        }
    }

    // The dashboard offers the release of the installed Sage's line even when
    // it is older (the installed API was built for another Sage); the update
    // still never installs it over a newer version.
    void refusesAnOlderReleaseWhateverOfferedIt() {
        installOldVersion();
        for (const sim::ArchiveEntry& entry : sim::apiReleaseFiles("", 10, "1.3.0")) {
            // Only the manifest is taken from this release for Sage 10. It makes the installed API
            // count as built for another Sage, while version.txt still says 1.3.0.
            if (entry.name == "Quorvel.deps.json") {
                machine_->writeFile(installFolder + QStringLiteral("\\Quorvel.deps.json"),
                                    QByteArray::fromStdString(entry.content));
            }
        }
        const Snapshot before = snapshot(installFolder);
        const ReleaseInfo older = offered(publish("1.2.0", standInFiles("1.2.0")));
        // Makes sure that the older release really is offered; otherwise the refusal below would
        // not show that performUpdate checks the version for itself.
        QVERIFY(runTask(UpdateService::isUpdateApiAvailable(older)));

        const QString failure = failureOf(UpdateService::performUpdate(older, recordProgress()));

        QCOMPARE(failure, QStringLiteral(
                              "Exception: Mise à jour refusée: la version 1.2.0 est plus ancienne "
                              "que la version installée 1.3.0; rien n'a été modifié"));
        QCOMPARE(snapshot(installFolder), before);
        QVERIFY(!archiveWasRequested());
    }

    // Names that an earlier version used in the shared temporary folder,
    // planted as links by someone else: nothing is written through them.
    // Without elevation Windows refuses every change under Program Files:
    // the update fails there, with Windows' code, and changes nothing.
    void aStandardUserCannotUpdateAndNothingChanges_data() {
        QTest::addColumn<bool>("installed");
        QTest::newRow("over an installed version") << true;
        QTest::newRow("first installation") << false;
    }

    void aStandardUserCannotUpdateAndNothingChanges() {
        QFETCH(bool, installed);
        saveRecord(8080, 8443);
        if (installed) {
            installOldVersion();
            // An earlier backup must survive as well: the update may not delete it before it knows
            // that it can change the folder.
            machine_->writeFile(backupFolder + QStringLiteral("\\Quorvel.exe"), "older program");
        }
        const Snapshot before = snapshot(installFolder);
        const Snapshot backupBefore = snapshot(backupFolder);
        const ReleaseInfo release = offered(publish("1.4.0", standInFiles("1.4.0")));
        // The rights are taken away only once the machine is filled and the release offered, so
        // the failure can come only from the update.
        machine_->setAdministrator(false);

        const QString failure = failureOf(UpdateService::performUpdate(release, recordProgress()));

        // Code 5 is Windows' "access denied".
        QVERIFY2(failure.contains(QStringLiteral("(code 5)")), qPrintable(failure));
        QCOMPARE(snapshot(installFolder), before);
        QCOMPARE(snapshot(backupFolder), backupBefore);
        // In the first installation row both snapshots are empty whether or not the folder exists.
        // This check is what shows that no empty install folder was left behind.
        QCOMPARE(machine_->exists(installFolder), installed);
        QVERIFY(workFolders().isEmpty());
    }

    void leavesLinksPlantedInTheTemporaryFolderAlone() {
        const Json descriptor = publish("1.4.0", standInFiles("1.4.0"));
        machine_->writeFile(QStringLiteral("C:\\precious\\file.txt"), "precious");
        machine_->writeFile(QStringLiteral("C:\\precious\\folder\\Quorvel.exe"),
                            "precious program");
        const QString temp =
            machine_->hostPath(QString::fromStdString(platform::paths().tempFolder()));
        // The links need an existing folder to stand in, and nothing has created the temporary
        // folder yet.
        QDir().mkpath(temp);
        QVERIFY(QFile::link(machine_->hostPath(QStringLiteral("C:\\precious\\file.txt")),
                            temp + QStringLiteral("/quorvel-api-sage11-1.4.0.zip")));
        // A link to a folder: files unpacked into a shared "extract" folder would land in
        // C:\precious\folder and replace the Quorvel.exe there.
        QVERIFY(QFile::link(machine_->hostPath(QStringLiteral("C:\\precious\\folder")),
                            temp + QStringLiteral("/extract")));

        update(descriptor);

        QCOMPARE(progress_.last(), QStringLiteral("Mise à jour terminée avec succès !"));
        // Compares names as well as contents, so an extra file written through the folder link
        // would also fail the test.
        QCOMPARE(snapshot(QStringLiteral("C:\\precious")),
                 (Snapshot{{QStringLiteral("file.txt"), "precious"},
                           {QStringLiteral("folder/Quorvel.exe"), "precious program"}}));
        QCOMPARE(machine_->readFile(installFolder + QStringLiteral("\\Quorvel.exe")),
                 QByteArray("stand-in program 1.4.0"));
    }

    // Another process changes an unpacked file while the update waits for the
    // service to stop: the copy notices, and the previous version comes back.
    void restoresThePreviousVersionWhenAFileChangesDuringTheStop() {
        installOldVersion();
        const Snapshot before = snapshot(installFolder);
        const Json descriptor = publish("1.4.0", standInFiles("1.4.0"));
        const ReleaseInfo release = offered(descriptor);
        FakeScmInstalled scm(*machine_);
        // The service reports that it is running before it reports that it has stopped, so the
        // update has to wait for it. That wait is the moment at which the clock's action runs.
        scm->states = {platform::service_state::Running, platform::service_state::Running,
                       platform::service_state::Stopped};
        const InstalledClock<ActingClock> clock([this] {
            const QString temp =
                machine_->hostPath(QString::fromStdString(platform::paths().tempFolder()));
            // Extraction comes before the stop, so the private folder and its unpacked files
            // already exist. Its name is not known in advance and is looked up when the action
            // runs.
            QFile swapped(temp + QLatin1Char('/') + workFolders().value(0) +
                          QStringLiteral("/extract/Quorvel.exe"));
            swapped.open(QIODevice::WriteOnly | QIODevice::Truncate);
            swapped.write("planted program");
        });

        const QString failure = failureOf(UpdateService::performUpdate(release, recordProgress()));

        // The fake service never runs again, and the message says so.
        QCOMPARE(failure,
                 QStringLiteral("Exception: La mise à jour a échoué et la version précédente a été "
                                "restaurée (le service n'a pas redémarré: Le service n'a pas "
                                "démarré correctement): Exception: Le fichier Quorvel.exe a "
                                "changé depuis l'extraction de l'archive"));
        QCOMPARE(snapshot(installFolder), before);
        QVERIFY(!machine_->exists(backupFolder));
        // The last two steps are the restore and the start of the service; no step of a finished
        // update follows them.
        QCOMPARE(progress_.mid(progress_.size() - 2),
                 texts({"Restauration de la version précédente...", "Démarrage du service..."}));
        // The one start belongs to the restored version. The new one failed while being copied,
        // before any attempt to start it.
        QCOMPARE(scm->startCount, 1);
        QVERIFY(workFolders().isEmpty());
    }

    // An install folder without version.txt may be a hand installation: it is
    // moved aside like any other, never deleted, even with a backup beside it.
    void keepsAHandInstallationWithoutVersionFile() {
        // The backup from an earlier update gives way to the hand installation, which is the
        // version that was in use last.
        machine_->writeFile(backupFolder + QStringLiteral("\\Quorvel.exe"), "earlier backup");
        machine_->writeFile(backupFolder + QStringLiteral("\\version.txt"), "1.2.0");
        machine_->writeFile(installFolder + QStringLiteral("\\Quorvel.exe"), "installed by hand");
        machine_->writeFile(installFolder + QStringLiteral("\\appsettings.json"), "{}");
        machine_->writeFile(installFolder + QStringLiteral("\\data\\keys.db"), "keys");
        machine_->writeFile(installFolder + QStringLiteral("\\logs\\errors_and_above.log"),
                            "old error\n");
        const Snapshot handInstalled = snapshot(installFolder);

        update(publish("1.4.0", standInFiles("1.4.0")));

        // Everything is kept, including the data and the logs, because the whole folder is moved
        // and not just the files a release knows.
        QCOMPARE(snapshot(backupFolder), handInstalled);
        QCOMPARE(machine_->readFile(installFolder + QStringLiteral("\\version.txt")),
                 QByteArray("1.4.0"));
        // The journal goes once the update is complete; if it stayed, the next start would undo a
        // good installation.
        QVERIFY(!machine_->exists(UpdateJournal::pathFor(installFolder)));
    }

    // version.txt is what says the new version is installed: when it cannot
    // be written, the update has failed and the previous version comes back.
    void restoresThePreviousVersionWhenTheVersionFileCannotBeWritten() {
        installOldVersion();
        const Snapshot before = snapshot(installFolder);
        std::vector<sim::ArchiveEntry> files = standInFiles("1.4.0");
        // A folder of that name stands where the file must go.
        files.push_back({"version.txt/blocker", "in the way"});

        const QString failure = updateFailure(publish("1.4.0", files));

        // No remark about the service follows "restaurée" here, unlike in the tests with a
        // service, since none was running before the update.
        QVERIFY2(failure.startsWith(QStringLiteral(
                     "Exception: La mise à jour a échoué et la version précédente a été "
                     "restaurée: Exception: Erreur sauvegarde version: ")),
                 qPrintable(failure));
        QCOMPARE(snapshot(installFolder), before);
        QVERIFY(!machine_->exists(backupFolder));
        QVERIFY(!machine_->exists(UpdateJournal::pathFor(installFolder)));
    }

    // A machine that died during an update: the journal beside the install
    // folder tells the next start where the update was, and the previous
    // version is put back whatever the moment.
    void undoesAnUpdateCutShort_data() {
        QTest::addColumn<QString>("moment");
        QTest::addColumn<QString>("message");
        // Shared by the four rows in which the old folder had already been moved. The first row
        // expects "est restée en place" instead, because there the folder never left its place.
        const QString putBack = QStringLiteral(
            "Une mise à jour interrompue vers la version 1.4.0 a été annulée: la version "
            "précédente (1.3.0) a été remise en place.");
        QTest::newRow("while the earlier backup was deleted")
            << QStringLiteral("deleting backup")
            << QStringLiteral("Une mise à jour interrompue vers la version 1.4.0 a été annulée: "
                              "la version précédente (1.3.0) est restée en place.");
        QTest::newRow("right after the move") << QStringLiteral("moved") << putBack;
        QTest::newRow("while copying") << QStringLiteral("copying") << putBack;
        QTest::newRow("once the new version was complete") << QStringLiteral("complete") << putBack;
        // This row has no branch of its own: the journal still says Installing, but the previous
        // version is back and no backup exists. The 1.3.0 in version.txt shows that the undo is
        // done and only the journal is left to remove.
        QTest::newRow("while an earlier undo finished") << QStringLiteral("undone") << putBack;
    }

    void undoesAnUpdateCutShort() {
        QFETCH(QString, moment);
        QFETCH(QString, message);
        installOldVersion();
        machine_->writeFile(installFolder + QStringLiteral("\\data\\keys.db"), "keys");
        const Snapshot previous = snapshot(installFolder);
        // The journal names the previous version, then the new one, then whether the service was
        // running, then the stage reached. The rows change only the stage.
        UpdateJournal journal{installFolder, QStringLiteral("1.3.0"), QStringLiteral("1.4.0"),
                              false, UpdateJournal::Stage::Installing};
        // QVERIFY inside a lambda returns from the lambda alone. A failed move is still recorded
        // as a failure, but the rest of the test runs on.
        const auto moveAside = [this] {
            QVERIFY(
                QDir().rename(machine_->hostPath(installFolder), machine_->hostPath(backupFolder)));
        };
        if (moment == QStringLiteral("deleting backup")) {
            journal.stage = UpdateJournal::Stage::Saving;
            machine_->writeFile(backupFolder + QStringLiteral("\\Quorvel.exe"), "earlier backup");
        } else if (moment == QStringLiteral("moved")) {
            // The stage is still Saving although the folder has already moved: the machine died
            // between the move and the next journal entry. Recovery therefore has to look at the
            // folders and cannot go by the stage alone.
            journal.stage = UpdateJournal::Stage::Saving;
            moveAside();
        } else if (moment == QStringLiteral("copying")) {
            moveAside();
            // A copy cut short, with no version.txt. It has to be replaced entirely by the backup,
            // not completed.
            machine_->writeFile(installFolder + QStringLiteral("\\Quorvel.exe"), "half cop");
        } else if (moment == QStringLiteral("complete")) {
            // Even a complete new version is undone while the journal exists, because the update
            // had not reached its end.
            moveAside();
            for (const sim::ArchiveEntry& entry : standInFiles("1.4.0")) {
                // Entries ending in a slash are folders and cannot be written as files.
                if (!entry.name.ends_with('/')) {
                    machine_->writeFile(installFolder + QLatin1Char('\\') +
                                            QString::fromStdString(entry.name),
                                        QByteArray::fromStdString(entry.content));
                }
            }
            machine_->writeFile(installFolder + QStringLiteral("\\version.txt"), "1.4.0");
        }
        journal.write();

        const std::optional<ServiceResult> result =
            runTask(UpdateService::recoverInterruptedUpdate());

        QVERIFY(result);
        QVERIFY(result->succeeded);
        QCOMPARE(result->message, message);
        // Covers data/keys.db too, which shows that the user's data came back with the program.
        QCOMPARE(snapshot(installFolder), previous);
        QVERIFY(!machine_->exists(UpdateJournal::pathFor(installFolder)));
        // With the journal gone there is nothing to recover, so a second call returns no result at
        // all, which is different from a failed one.
        QVERIFY(!runTask(UpdateService::recoverInterruptedUpdate()));
    }

    // Without a backup to take its place, what lies in the install folder is
    // never removed: it may be the only copy.
    void leavesTheInstallFolderWhenTheBackupIsGone() {
        installOldVersion();
        // The version now matches the journal's new version, not its previous one. This is what
        // separates the case from a finished undo, where version.txt says 1.3.0 and recovery
        // succeeds.
        machine_->writeFile(installFolder + QStringLiteral("\\version.txt"), "1.4.0");
        const Snapshot installed = snapshot(installFolder);
        UpdateJournal{installFolder, QStringLiteral("1.3.0"), QStringLiteral("1.4.0"), false,
                      UpdateJournal::Stage::Installing}
            .write();

        const std::optional<ServiceResult> result =
            runTask(UpdateService::recoverInterruptedUpdate());

        QVERIFY(result && !result->succeeded);
        QVERIFY2(result->message.contains(QStringLiteral("la version précédente est introuvable")),
                 qPrintable(result->message));
        QCOMPARE(snapshot(installFolder), installed);
        // The journal is removed despite the failure: without a backup another attempt could do no
        // better, and the message would return at every start.
        QVERIFY(!machine_->exists(UpdateJournal::pathFor(installFolder)));
    }

    // Without the right to stop the service (the manager started without
    // elevation), nothing is moved and the next start tries again; the
    // dashboard is not held while a refused stop is waited for.
    void keepsTheJournalWhenTheServiceCannotBeStopped() {
        installOldVersion();
        // The renamed folder becomes the backup with version 1.3.0, and the file written next
        // stands for the new version.
        QVERIFY(QDir().rename(machine_->hostPath(installFolder), machine_->hostPath(backupFolder)));
        machine_->writeFile(installFolder + QStringLiteral("\\Quorvel.exe"), "new program");
        const Snapshot installed = snapshot(installFolder);
        UpdateJournal{installFolder, QStringLiteral("1.3.0"), QStringLiteral("1.4.0"), true,
                      UpdateJournal::Stage::Installing}
            .write();
        FakeScmInstalled scm(*machine_);
        scm->states = {platform::service_state::Running};
        // Requests to control the service fail with Windows' "access denied", while the service
        // goes on reporting that it is running.
        scm->controlError = 5;
        const std::chrono::milliseconds waitedBefore = machine_->clock().elapsed();

        const std::optional<ServiceResult> result =
            runTask(UpdateService::recoverInterruptedUpdate());

        QVERIFY(result && !result->succeeded);
        QVERIFY2(result->message.startsWith(QStringLiteral(
                     "Une mise à jour interrompue vers la version 1.4.0 n'a pas pu être annulée")),
                 qPrintable(result->message));
        // Measured in simulated time. An update waits up to five minutes for a stop; recovery must
        // give up a refused one in less than ten seconds.
        QVERIFY(machine_->clock().elapsed() - waitedBefore < std::chrono::seconds(10));
        QCOMPARE(snapshot(installFolder), installed);
        QVERIFY(machine_->exists(backupFolder + QStringLiteral("\\version.txt")));
        // The backup and the journal both have to remain, since the next start needs them to try
        // again with sufficient rights.
        QVERIFY(machine_->exists(UpdateJournal::pathFor(installFolder)));
    }

    // The service ran before the update: once the previous version is back
    // it runs again, and the message says so.
    void startsTheServiceAgainOnceTheUpdateIsUndone() {
        const InstalledClock<ScaledClock> clock;
        const quint16 httpPort = freePort();
        saveRecord(httpPort, freePort());
        // Installs and registers the service but leaves it stopped, which is also its state after
        // a crash in the middle of an update.
        update(publish("1.3.0", runnableFiles("1.3.0")));
        const Snapshot previous = snapshot(installFolder);
        // Where the machine died: service stopped, files moved aside, the copy begun.
        QVERIFY(QDir().rename(machine_->hostPath(installFolder), machine_->hostPath(backupFolder)));
        machine_->writeFile(installFolder + QStringLiteral("\\Quorvel.exe"), "half copied");
        // The value true records that the service was running before the update. As the service is
        // stopped by now, only the journal can tell recovery to start it.
        UpdateJournal{installFolder, QStringLiteral("1.3.0"), QStringLiteral("1.4.0"), true,
                      UpdateJournal::Stage::Installing}
            .write();

        const std::optional<ServiceResult> result =
            runTask(UpdateService::recoverInterruptedUpdate(), 120s);

        QVERIFY(result);
        QCOMPARE(result->message,
                 QStringLiteral("Une mise à jour interrompue vers la version 1.4.0 a été annulée: "
                                "la version précédente (1.3.0) a été remise en place; le service "
                                "fonctionne de nouveau."));
        QVERIFY(runTask(WindowsServiceManager::isServiceRunning()));
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, httpPort);
        QVERIFY(probe.waitForConnected(10000));
        const Snapshot restored = snapshot(installFolder);
        // Compared file by file, so that anything the running service writes below the folder does
        // not matter.
        QCOMPARE(restored[QStringLiteral("Quorvel.exe")], previous[QStringLiteral("Quorvel.exe")]);
        QCOMPARE(restored[QStringLiteral("version.txt")], QByteArray("1.3.0"));
    }

    // An update never starts over an unfinished one: it is undone first.
    void undoesAnUnfinishedUpdateBeforeStartingAnother() {
        installOldVersion();
        QVERIFY(QDir().rename(machine_->hostPath(installFolder), machine_->hostPath(backupFolder)));
        machine_->writeFile(installFolder + QStringLiteral("\\Quorvel.exe"), "half copied");
        UpdateJournal{installFolder, QStringLiteral("1.3.0"), QStringLiteral("1.4.0"), false,
                      UpdateJournal::Stage::Installing}
            .write();

        update(publish("1.4.0", standInFiles("1.4.0")));

        // Shows the order: the old program was first put back, then moved aside again by the new
        // update. Without the undo, the backup would hold the "half copied" file.
        QCOMPARE(machine_->readFile(backupFolder + QStringLiteral("\\Quorvel.exe")),
                 QByteArray("old program"));
        QCOMPARE(machine_->readFile(installFolder + QStringLiteral("\\version.txt")),
                 QByteArray("1.4.0"));
        QVERIFY(!machine_->exists(UpdateJournal::pathFor(installFolder)));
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
        // The update completes, but it does not make up a settings file that the release did not
        // bring.
        QVERIFY(!machine_->exists(installFolder + QStringLiteral("\\appsettings.json")));
    }

    void givesUpWhenTheServiceDoesNotStopInFiveMinutes() {
        installOldVersion();
        const Snapshot before = snapshot(installFolder);
        const Json descriptor = publish("1.4.0", standInFiles("1.4.0"));
        FakeScmInstalled scm(*machine_);
        // The service reports running at every query, so the wait can end only at its limit.
        scm->states = {platform::service_state::Running};

        // The clock and its counter belong to the whole test, so the wait is measured as a
        // difference from here.
        const std::chrono::milliseconds waitedBefore = machine_->clock().elapsed();
        const int waitsBefore = machine_->clock().sleepCount();

        QCOMPARE(
            updateFailure(descriptor),
            QStringLiteral(
                "Exception: Le service ne s'est pas arrêté en 5 minutes: mise à jour interrompue"));
        // The stop's one poll of a second, then 150 polls of 2 seconds.
        QCOMPARE(machine_->clock().elapsed() - waitedBefore,
                 std::chrono::milliseconds(1000 + 150 * 2000));
        // 1 + 150 = 151 waits, which together make 1,000 + 300,000 = 301,000 ms: five minutes
        // after the stop's own second. A change to either interval or to the number of polls shows
        // up here.
        QCOMPARE(machine_->clock().sleepCount() - waitsBefore, 1 + 150);
        // The update ended at the stop, before the backup step, so there is nothing to restore and
        // the folder is as it was.
        QCOMPARE(progress_.last(), QStringLiteral("Arrêt du service..."));
        QCOMPARE(snapshot(installFolder), before);
    }
};

QTEST_GUILESS_MAIN(UpdateProcedureTest)
#include "update_procedure_test.moc"
