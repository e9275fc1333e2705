/*
 * Drives the manager's update of itself from the store's index to the replaced program, on a
 * simulated machine served by a separate store process. A test publishes a version, may spoil the
 * index or the package, then runs the controller's check; an optional version stops at an offer,
 * while a mandatory one normally goes straight on to its install. Outcomes are read from the
 * controller's phase and message, from folder snapshots, from the store's request log and from a
 * count of the calls that would end the process. The last tests start real programs, because
 * falling back to the previous version depends on whether the new one runs.
 */
#include "manager_publisher.h"
#include "models/manager_release.h"
#include "platform/platform.h"
#include "platform/sim/sim_version_stamp.h"
#include "release_world.h"
#include "screens/self_update_controller.h"
#include "screens/self_update_listener.h"
#include "services/version_service.h"
#include "store_publisher.h"
#include "support/host_processes.h"
#include "support/installed_clock.h"
#include "support/run_task.h"
#include "support/test_machine.h"
#include "support/world_server_process.h"

#include <QCoroSignal>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>
#include <memory>
#include <random>
#include <unistd.h>

using test_support::runTask;
using Json = nlohmann::ordered_json;
using Snapshot = QMap<QString, QByteArray>;
using Phase = SelfUpdateController::Phase;
using namespace std::chrono_literals;

using test_support::InstalledClock;

namespace {

const QString installFolder = QStringLiteral("C:\\Program Files\\Talvora Manager");
// A sibling of the install folder, not a folder inside it, so a snapshot of the install folder
// says nothing about it and the tests look at it separately.
const QString backupFolder = installFolder + QStringLiteral(".backup");
const QString program = installFolder + QStringLiteral("\\TalvoraManager.exe");
// A manager started where the user downloaded it, beside the user's own files.
const QString downloads = QStringLiteral("C:\\Users\\technicien\\Downloads");
const QString downloadedProgram = downloads + QStringLiteral("\\TalvoraManager.exe");

// Entry for the tests that hand a list straight to offerFor. They vary the version, the mandatory
// flag and the minimum version; the remaining values are fillers, since nothing is downloaded
// there.
ManagerRelease release(const QString& version, bool mandatory = false,
                       const QString& minimumVersion = QStringLiteral("0.0.0")) {
    return ManagerRelease{version,
                          QStringLiteral("Notes"),
                          mandatory,
                          minimumVersion,
                          QStringLiteral("https://store/p.zip"),
                          1,
                          QString(64, QLatin1Char('0'))};
}

// Bytes that do not compress, so that the store cannot send them in one piece.
std::string noise(std::size_t size) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 generator(7);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = char(generator());
    }
    return bytes;
}

} // namespace

// Each test gets its own machine, store process and controller from init(). Helpers take Windows
// paths and go through hostPath() to reach the real files behind them.
class SelfUpdateTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test_support::TestMachine> machine_;
    std::unique_ptr<test_support::WorldServerProcess> world_;
    std::unique_ptr<SelfUpdateController> controller_;
    // Counts the calls to the callback that the controller uses to end its process. 0 means the
    // update stopped before handing over, 1 that the running manager was told to quit.
    int endedProcess_ = 0;

    // Looked up under the current machine's root at each call, so a test that signs a file again
    // uses the key its store was published with.
    sim::WorldSigningKey worldKey() const {
        return sim::WorldSigningKey::ensure(sim::worldFolder(machine_->root()));
    }
    std::filesystem::path storeFolder() const {
        return sim::managerStoreFolder(sim::releaseStoreFolder(machine_->root()));
    }
    // Publishes the bytes as they are, without making an archive of them, which suits tests that
    // stop before the package is opened. The returned index can be edited and written back to
    // spoil it.
    Json publishPackage(const sim::ManagerReleaseEntry& entry, const std::string& bytes) const {
        return sim::publishManagerPackage(sim::releaseStoreFolder(machine_->root()),
                                          world_->baseUrl().toStdString(), entry, bytes,
                                          worldKey());
    }
    // Unlike publishPackage(), builds the package from the manager's file list, with `build` as
    // the program's content, so the install can get past unpacking.
    Json publishProgram(const sim::ManagerReleaseEntry& entry, const std::string& build) const {
        return sim::publishManagerRelease(sim::releaseStoreFolder(machine_->root()),
                                          world_->baseUrl().toStdString(), entry,
                                          sim::managerPackageFiles(build), worldKey());
    }
    static std::string realManager(const std::string& version) {
        return sim::managerBuild(sim::readWholeFile(TALVORA_MANAGER_BINARY), version);
    }

    // Also called in the middle of a test to stand for another start of the manager: the
    // controller is new, while what the process or the machine remembers stays. Needs world_
    // running, for its address. The callback counts instead of quitting, which would end the test
    // run.
    void makeController() {
        controller_ = std::make_unique<SelfUpdateController>(
            QUrl(world_->baseUrl() + QStringLiteral("/releases/manager/app/app-archive.json")),
            [this] { ++endedProcess_; });
        controller_->setTexts(runTask(SelfUpdateTexts::load()));
    }

    // Maps each file's relative path to its content, so comparing two snapshots shows files added,
    // removed or changed. Empty folders leave no trace in it, and a missing folder gives the same
    // empty result as an empty one; tests that care check the folder itself.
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

    // Names of the update's working folders left in the simulated temp folder; an empty list after
    // an update means it removed them.
    QStringList workFolders() const {
        return QDir(machine_->hostPath(QString::fromStdString(platform::paths().tempFolder())))
            .entryList({QStringLiteral("talvora-*")}, QDir::Dirs);
    }

    bool packageWasRequested() const {
        for (const auto& request : world_->requests()) {
            // A package's signature ends in ".zip.sig", so fetching it does not count as a package
            // request.
            if (request["path"].get<std::string>().ends_with(".zip")) {
                return true;
            }
        }
        return false;
    }

    // Runs the controller's check, and the install it may start, to their end.
    void check() { runTask(controller_->check(), 120s); }

    // The log also keeps the requests of earlier attempts, so a test with several attempts
    // compares this count before and after instead of asking whether there was one.
    int packageRequests() const {
        int count = 0;
        for (const auto& request : world_->requests()) {
            count += request["path"].get<std::string>().ends_with(".zip") ? 1 : 0;
        }
        return count;
    }

    // The built manager stamped with that version, as the program at that place.
    void placeRealManager(const QString& where, const std::string& version) const {
        machine_->writeFile(where, QByteArray::fromStdString(realManager(version)));
        // Adds the owner's execute right to the rights the file already has; without it the host
        // would refuse to start the program.
        QFile::setPermissions(machine_->hostPath(where),
                              QFile::permissions(machine_->hostPath(where)) | QFile::ExeOwner);
    }

    // Runs the controller's install with its standard output captured until
    // the output says `expected`, at most a minute; true when it did.
    bool installSaying(const QString& expected) {
        QTemporaryFile output;
        if (!output.open()) {
            return false;
        }
        // Text still in the buffer belongs to the old output. Left there, it would be written to
        // the capture file after the switch.
        std::fflush(stdout);
        // Redirecting the descriptor itself, not a stream object, also catches programs started
        // during the install, since they inherit descriptor 1. The duplicate keeps the real output
        // so that it can be put back.
        const int savedStdout = ::dup(STDOUT_FILENO);
        ::dup2(output.handle(), STDOUT_FILENO);
        runTask(controller_->install(), 120s);
        // Opens the file anew at each poll. Reading through `output` would move the offset it
        // shares with descriptor 1, and later text would be written in the wrong place.
        const auto said = [&output, &expected] {
            QFile written(output.fileName());
            return written.open(QIODevice::ReadOnly) &&
                   QString::fromUtf8(written.readAll()).contains(expected);
        };
        // The message may come from a started program after install() has returned, hence a wait
        // instead of a single look.
        const bool found = QTest::qWaitFor(said, 60000);
        // Flushed once more before switching back, so that text printed during the capture does
        // not show up in the test's own output.
        std::fflush(stdout);
        ::dup2(savedStdout, STDOUT_FILENO);
        ::close(savedStdout);
        return found;
    }

private slots:
    // The order matters: the store process needs the machine's root, and the controller needs the
    // store's address.
    void init() {
        machine_ = std::make_unique<test_support::TestMachine>();
        machine_->setSetting("managerProductVersion", "1.2.0");
        // This call and the next are static: what they clear belongs to the process, not to the
        // machine, and would carry over from the test before.
        VersionService::clearCachedVersion();
        SelfUpdateController::forgetHiddenVersions();
        world_ = std::make_unique<test_support::WorldServerProcess>(machine_->root());
        // Plain text, enough for tests that compare files. Tests that need a program able to run
        // overwrite it through placeRealManager() or in the same way.
        machine_->writeFile(program, "version 1.2.0 du gestionnaire");
        endedProcess_ = 0;
        makeController();
    }

    // Takes things down in the reverse order of init(): the controller goes before the store it
    // talks to, and the machine goes last because hostPath() is still needed to find the programs
    // to kill.
    void cleanup() {
        controller_.reset();
        // The new versions that the update starts outlive it on purpose, as they
        // would the manager that started them.
        test_support::killProcessesRunning(machine_->hostPath(program));
        // The tests started from Downloads run their new version from there, not from the install
        // folder.
        test_support::killProcessesRunning(machine_->hostPath(downloadedProgram));
        world_.reset();
        machine_.reset();
        VersionService::clearCachedVersion();
    }

    // The running version is 1.2.0 in each row. A row gives the index's versions, those put off,
    // and the version expected with its mandatory flag.
    void offersTheNewestVersionThatMayReplaceTheRunningOne_data() {
        QTest::addColumn<QList<ManagerRelease>>("versions");
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QString>("offered");
        QTest::addColumn<bool>("mandatory");
        // A null string means that no offer is expected; the test puts the same value in place of
        // a missing offer.
        const QString none;
        QTest::newRow("newer") << QList{release(QStringLiteral("1.3.0"))} << QStringList()
                               << QStringLiteral("1.3.0") << false;
        QTest::newRow("same") << QList{release(QStringLiteral("1.2.0"))} << QStringList() << none
                              << false;
        QTest::newRow("same with a trailing zero")
            << QList{release(QStringLiteral("1.2.0.0"))} << QStringList() << none << false;
        QTest::newRow("older, even mandatory")
            << QList{release(QStringLiteral("1.1.9"), true)} << QStringList() << none << false;
        // Compared as text, "1.10.0" would sort before "1.2.0" because '1' comes before '2'.
        // Compared as numbers, 10 is above 2.
        QTest::newRow("numbers, not text") << QList{release(QStringLiteral("1.10.0"))}
                                           << QStringList() << QStringLiteral("1.10.0") << false;
        QTest::newRow("newest of several")
            << QList{release(QStringLiteral("1.4.0")), release(QStringLiteral("1.3.0")),
                     release(QStringLiteral("1.1.0"))}
            << QStringList() << QStringLiteral("1.4.0") << false;
        // 2.0.0 asks for at least 1.3.0 and 1.2.0 is running, so the choice falls to 1.3.0, from
        // which 2.0.0 can be reached later.
        QTest::newRow("newest needs a newer running version")
            << QList{release(QStringLiteral("1.3.0")),
                     release(QStringLiteral("2.0.0"), false, QStringLiteral("1.3.0"))}
            << QStringList() << QStringLiteral("1.3.0") << false;
        // 1.4.0 is optional in its own entry, but going there from 1.2.0 passes over the mandatory
        // 1.3.0. The offer therefore carries a flag that differs from its entry.
        QTest::newRow("a skipped mandatory version makes the offer mandatory")
            << QList{release(QStringLiteral("1.3.0"), true), release(QStringLiteral("1.4.0"))}
            << QStringList() << QStringLiteral("1.4.0") << true;
        QTest::newRow("put off until the next start")
            << QList{release(QStringLiteral("1.3.0"))} << QStringList{QStringLiteral("1.3.0")}
            << none << false;
        QTest::newRow("a mandatory version cannot be put off")
            << QList{release(QStringLiteral("1.3.0"), true)} << QStringList{QStringLiteral("1.3.0")}
            << QStringLiteral("1.3.0") << true;
    }

    void offersTheNewestVersionThatMayReplaceTheRunningOne() {
        QFETCH(QList<ManagerRelease>, versions);
        QFETCH(QStringList, hidden);
        QFETCH(QString, offered);
        QFETCH(bool, mandatory);
        const std::optional<ManagerRelease> offer =
            manager_release::offerFor(versions, QStringLiteral("1.2.0"), hidden);
        QCOMPARE(offer ? offer->version : QString(), offered);
        // Without an offer the left side is false, so rows that expect none must also say false
        // here.
        QCOMPARE(offer && offer->mandatory, mandatory);
    }

    void offersANewerVersionFromTheStoreWithItsNotes() {
        // "paquet" is no archive, which does not matter: an optional version stops at the offer,
        // before any download.
        publishPackage({"1.3.0", "Correction de l'affichage des clés.", false, "1.0.0"}, "paquet");
        QSignalSpy offered(controller_.get(), &SelfUpdateController::offered);

        check();

        QCOMPARE(offered.size(), 1);
        QCOMPARE(controller_->phase(), Phase::Offered);
        QCOMPARE(controller_->offer()->notes,
                 QStringLiteral("Correction de l'affichage des clés."));
        QCOMPARE(controller_->runningVersion(), QStringLiteral("1.2.0"));
        QVERIFY(!packageWasRequested());

        // The list of versions put off outlives the controller: a second controller in the same
        // process finds 1.3.0 in the store and still stays idle. init() empties that list for the
        // next test.
        controller_->later();
        QCOMPARE(controller_->phase(), Phase::Idle);
        makeController();
        check();
        QCOMPARE(controller_->phase(), Phase::Idle);
        QCOMPARE(offered.size(), 1);
    }

    void refusesAnIndexThatCannotBeTrusted_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("unsigned") << QStringLiteral("unsigned");
        QTest::newRow("changed after signing") << QStringLiteral("changed");
        QTest::newRow("signed with an unknown key") << QStringLiteral("unknown key");
        QTest::newRow("not the index's format") << QStringLiteral("format");
        QTest::newRow("another signed file at the index's address") << QStringLiteral("other kind");
        // The odd one out: the index is left valid and the running version is raised to 1.3.0
        // instead. It shares the expected result, which is to do nothing and say nothing.
        QTest::newRow("nothing newer") << QStringLiteral("nothing newer");
    }

    void refusesAnIndexThatCannotBeTrusted() {
        QFETCH(QString, fault);
        // Mandatory, so an index accepted by mistake would start an install at once and show up as
        // a package request or an ended process.
        Json index = publishPackage({"1.3.0", "Notes", true, "1.0.0"}, "paquet");
        const std::filesystem::path indexFile = storeFolder() / "app-archive.json";
        if (fault == QStringLiteral("unsigned")) {
            std::filesystem::remove(storeFolder() / "app-archive.json.sig");
        } else if (fault == QStringLiteral("changed")) {
            // Written back without a new signature, so the stored signature still covers the old
            // bytes.
            index["versions"][0]["version"] = "9.0.0";
            sim::writeFileAtomically(indexFile, index.dump(2));
        } else if (fault == QStringLiteral("unknown key")) {
            // The content stays valid and the signature matches it; what is wrong is who signed.
            sim::signStoreFile(indexFile, sim::WorldSigningKey::generate());
        } else if (fault == QStringLiteral("format")) {
            index["versions"][0]["package"]["url"] = "http://127.0.0.1/paquet.zip";
            sim::writeFileAtomically(indexFile, index.dump(2));
            // Signed again with the store's own key, so the signature holds and the refusal has to
            // come from the content. The next case works the same way.
            sim::signStoreFile(indexFile, worldKey());
        } else if (fault == QStringLiteral("other kind")) {
            index["kind"] = "objets-metiers-installers";
            sim::writeFileAtomically(indexFile, index.dump(2));
            sim::signStoreFile(indexFile, worldKey());
        } else {
            machine_->setSetting("managerProductVersion", "1.3.0");
            // The version is cached, so the new setting would not be seen without this.
            VersionService::clearCachedVersion();
        }
        const Snapshot before = snapshot(installFolder);
        QSignalSpy offered(controller_.get(), &SelfUpdateController::offered);

        check();

        // Idle and not Failed: these faults give the user no message, unlike a stale index, which
        // ends in Failed with an explanation.
        QCOMPARE(controller_->phase(), Phase::Idle);
        QVERIFY(!controller_->offer());
        QCOMPARE(offered.size(), 0);
        QVERIFY(!packageWasRequested());
        QCOMPARE(snapshot(installFolder), before);
        QCOMPARE(endedProcess_, 0);
    }

    // An index that no longer may be trusted says the store is out of date,
    // where the user reads it; nothing is offered.
    void saysTheStoreIsOutOfDateWhenTheIndexIsStale_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("expired") << QStringLiteral("expired")
                                 << QStringLiteral("app-archive.json a expiré le");
        QTest::newRow("signed before it said until when")
            << QStringLiteral("older format")
            << QStringLiteral("app-archive.json est signé dans un format antérieur");
    }

    void saysTheStoreIsOutOfDateWhenTheIndexIsStale() {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        Json index = publishPackage({"1.3.0", "Notes", true, "1.0.0"}, "paquet");
        if (fault == QStringLiteral("expired")) {
            // The negative offset puts the expiry in the past. Since the file is signed again
            // below, its age is its one fault.
            index["expires"] = sim::expiryIn(-3600);
        } else {
            // An index without these two keys is reported as an earlier signed format, not as a
            // forged one.
            index.erase("kind");
            index.erase("expires");
        }
        const std::filesystem::path indexFile = storeFolder() / "app-archive.json";
        sim::writeFileAtomically(indexFile, index.dump(2));
        sim::signStoreFile(indexFile, worldKey());
        SelfUpdateListener listener;
        // Bound before the check, so that the listener is there when the controller reports the
        // failure.
        listener.bind(controller_.get());

        check();

        QCOMPARE(controller_->phase(), Phase::Failed);
        QVERIFY(!controller_->offer());
        QVERIFY2(controller_->message().startsWith(QStringLiteral(
                     "Les mises à jour de Talvora Manager ne peuvent pas être vérifiées. Le "
                     "magasin de versions n'est pas à jour: ")),
                 qPrintable(controller_->message()));
        QVERIFY2(controller_->message().contains(reason), qPrintable(controller_->message()));
        // The listener is not shown in this test, so isVisible() would be false for all its
        // children. isVisibleTo() asks whether the notice would appear if the listener did.
        QVERIFY(listener.findChild<QWidget*>(QStringLiteral("selfUpdateNotice"))
                    ->isVisibleTo(&listener));
        QVERIFY(!packageWasRequested());
        QCOMPARE(endedProcess_, 0);
    }

    // Each row names the text of its own check, so a package refused for another reason fails the
    // test.
    void refusesAPackageThatFailsACheck_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("package signed with an unknown key")
            << QStringLiteral("unknown key")
            << QStringLiteral("La signature de talvora-manager-1.3.0.zip n'est pas celle de "
                              "l'éditeur");
        QTest::newRow("unsigned package")
            << QStringLiteral("unsigned")
            << QStringLiteral("Signature de talvora-manager-1.3.0.zip introuvable (statut 404)");
        QTest::newRow("package changed in the store")
            << QStringLiteral("changed")
            << QStringLiteral("son empreinte SHA-256 n'est pas celle de l'index");
        QTest::newRow("package shorter than listed")
            << QStringLiteral("shorter") << QStringLiteral("il fait 100 octets au lieu des");
        QTest::newRow("package longer than listed")
            << QStringLiteral("longer")
            << QStringLiteral("Téléchargement interrompu: le fichier dépasse les");
        QTest::newRow("package without the program")
            << QStringLiteral("no program")
            << QStringLiteral("il ne contient pas TalvoraManager.exe");
    }

    void refusesAPackageThatFailsACheck() {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        std::vector<sim::ArchiveEntry> files = sim::managerPackageFiles("version 1.3.0");
        if (fault == QStringLiteral("no program")) {
            // The package is published and signed correctly; the missing program can come to light
            // only from its contents.
            files = {{"Autre.exe", "version 1.3.0", true}};
        }
        // Mandatory, so check() goes on to download and verify by itself, with no offer to accept.
        sim::publishManagerRelease(sim::releaseStoreFolder(machine_->root()),
                                   world_->baseUrl().toStdString(), {"1.3.0", "Notes", true}, files,
                                   worldKey());
        const std::filesystem::path package = storeFolder() / "talvora-manager-1.3.0.zip";
        const std::string bytes = sim::readWholeFile(package);
        if (fault == QStringLiteral("unknown key")) {
            // Replaces the signature alone. Size and digest still match the index, which leaves
            // the signature as the check that fails.
            sim::signStoreFile(package, sim::WorldSigningKey::generate());
        } else if (fault == QStringLiteral("unsigned")) {
            // += changes the temporary copy, not `package`, and appends to the file name; / would
            // add a new path component.
            std::filesystem::remove(std::filesystem::path(package) += ".sig");
        } else if (fault == QStringLiteral("changed")) {
            std::string changed = bytes;
            // Flipping one bit in the middle keeps the size the same, so the size check passes.
            // The new signature below matches the changed bytes, which leaves the digest from the
            // index to catch it.
            changed[changed.size() / 2] = char(changed[changed.size() / 2] ^ 1);
            sim::writeFileAtomically(package, changed);
            sim::signStoreFile(package, worldKey());
        } else if (fault == QStringLiteral("shorter")) {
            // The signature and the digest no longer match either, yet the expected message speaks
            // of 100 bytes: the size has to be reported first.
            sim::writeFileAtomically(package, bytes.substr(0, 100));
        } else if (fault == QStringLiteral("longer")) {
            // The expected message is about an interrupted download, so the limit has to act while
            // bytes arrive, not once the whole file is there.
            sim::writeFileAtomically(package, bytes + noise(4 * 1024 * 1024));
        }
        const Snapshot before = snapshot(installFolder);

        check();

        QCOMPARE(controller_->phase(), Phase::Failed);
        QVERIFY2(controller_->message().contains(reason), qPrintable(controller_->message()));
        QVERIFY(controller_->message().contains(
            QStringLiteral("Taille, empreinte SHA-256 et signature de l'éditeur sont vérifiées")));
        QVERIFY(controller_->message().contains(QStringLiteral("rien n'a été modifié")));
        QCOMPARE(snapshot(installFolder), before);
        // A refused package must not get as far as setting the old version aside.
        QVERIFY(!machine_->exists(backupFolder));
        QVERIFY(workFolders().isEmpty());
        QCOMPARE(endedProcess_, 0);
    }

    void changesNothingWithoutTheRightToWriteTheApplicationFolder_data() {
        QTest::addColumn<bool>("backupLeftBefore");
        QTest::newRow("no backup folder") << false;
        QTest::newRow("backup folder of an earlier update") << true;
    }

    void changesNothingWithoutTheRightToWriteTheApplicationFolder() {
        QFETCH(bool, backupLeftBefore);
        if (backupLeftBefore) {
            // Made directly on the host while the simulated rights are still in place; they are
            // taken away just below.
            QVERIFY(QDir().mkpath(machine_->hostPath(backupFolder)));
        }
        machine_->setAdministrator(false);
        // A complete, signed package, so the failure has to come from the missing right and not
        // from the checks before it.
        publishProgram({"1.3.0", "Notes", true, "1.0.0"}, "version 1.3.0");
        const Snapshot before = snapshot(installFolder);

        check();

        QCOMPARE(controller_->phase(), Phase::Failed);
        // 5 is the Windows error code for access denied.
        QVERIFY2(controller_->message().contains(QStringLiteral("(code 5)")),
                 qPrintable(controller_->message()));
        QCOMPARE(snapshot(installFolder), before);
        // The folder must be neither created nor removed: it exists afterwards exactly when it did
        // before.
        QCOMPARE(machine_->exists(backupFolder), backupLeftBefore);
        if (backupLeftBefore) {
            // The snapshot of the install folder does not cover this folder, so its emptiness is
            // checked on its own.
            QVERIFY(QDir(machine_->hostPath(backupFolder)).isEmpty());
        }
        QVERIFY(workFolders().isEmpty());
        QCOMPARE(endedProcess_, 0);
    }

    void leavesNothingOfAStoppedDownload_data() {
        QTest::addColumn<bool>("byTheUser");
        QTest::newRow("cancelled") << true;
        QTest::newRow("connection lost") << false;
    }

    void leavesNothingOfAStoppedDownload() {
        QFETCH(bool, byTheUser);
        // Large enough for the handler to step in while bytes are still arriving, and optional so
        // that check() stops at the offer and leaves time to connect it.
        publishPackage({"1.3.0", "Notes", false, "1.0.0"}, noise(64 * 1024 * 1024));
        const Snapshot before = snapshot(installFolder);
        check();
        QCOMPARE(controller_->phase(), Phase::Offered);
        connect(controller_.get(), &SelfUpdateController::changed, this, [this, byTheUser] {
            // Waiting for the first bytes means there is a partial download to remove; stopping
            // earlier would prove little.
            if (controller_->phase() == Phase::Downloading && controller_->received() > 0) {
                if (byTheUser) {
                    controller_->cancel();
                } else {
                    world_->stop();
                }
            }
        });

        runTask(controller_->install(), 120s);

        QCOMPARE(controller_->phase(), Phase::Failed);
        // A cancel has one fixed message. A lost connection may be worded in several ways, so only
        // the promise that nothing was modified is looked for.
        if (byTheUser) {
            QCOMPARE(controller_->message(),
                     QStringLiteral("Téléchargement annulé : rien n'a été modifié."));
        } else {
            QVERIFY2(controller_->message().contains(QStringLiteral("rien n'a été modifié")),
                     qPrintable(controller_->message()));
        }
        QCOMPARE(snapshot(installFolder), before);
        QVERIFY(!machine_->exists(backupFolder));
        QVERIFY(workFolders().isEmpty());
        QCOMPARE(endedProcess_, 0);
    }

    // The dashboard's view: the offer's dialog, the download's progress and
    // its cancel button, the message and its close button.
    void listenerOffersFollowsAndStopsADownload() {
        publishPackage({"1.3.0", "• Les clés se copient d'un clic.", false, "1.0.0"},
                       noise(64 * 1024 * 1024));
        QWidget window;
        // The window is the parent and so owns the listener; deleting it here as well would be
        // wrong.
        auto& listener = *new SelfUpdateListener(&window);
        listener.bind(controller_.get());
        window.show();
        QVERIFY(listener.isHidden());

        check();
        // The dialog may open only once the event loop runs, hence the retrying check.
        QTRY_VERIFY(listener.offerDialog() && listener.offerDialog()->isVisible());
        MaterialDialog* dialog = listener.offerDialog();
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("selfUpdateNotes"))->text(),
                 QStringLiteral("• Les clés se copient d'un clic."));
        QCOMPARE(
            dialog->findChild<QLabel*>(QStringLiteral("selfUpdateOfferText"))->text(),
            QStringLiteral("La version 1.3.0 est disponible. Vous utilisez la version 1.2.0."));
        auto* progressText = listener.findChild<QLabel*>(QStringLiteral("selfUpdateProgressText"));
        auto* progressBar = listener.findChild<QWidget*>(QStringLiteral("selfUpdateProgressBar"));
        QString shownProgress;
        QString progressName;
        // With the listener as context, the connection goes when `window` is destroyed at the end
        // of the test. The controller lives on until cleanup(), and a later signal would otherwise
        // reach locals that are gone.
        connect(controller_.get(), &SelfUpdateController::changed, &listener,
                [&listener, progressText, progressBar, &shownProgress, &progressName] {
                    // An empty shownProgress lets this run once. It is filled before the click
                    // because cancelling can emit the same signal again from inside the click.
                    // Skipping "0 %" waits for about 1 % of 64 MiB, some 670,000 bytes, so that
                    // the text shows real progress.
                    if (progressText->isVisible() && shownProgress.isEmpty() &&
                        !progressText->text().startsWith(QStringLiteral("0 %"))) {
                        shownProgress = progressText->text();
                        progressName = progressBar->accessibleName();
                        QTest::mouseClick(
                            listener.findChild<QPushButton*>(QStringLiteral("selfUpdateCancel")),
                            Qt::LeftButton);
                    }
                });

        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("selfUpdateInstall")),
                          Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(controller_->phase(), Phase::Failed, 60000);

        // 64 * 1024 * 1024 bytes read "64,0 Mo", so the unit is 1024 * 1024 bytes; with 1,000,000
        // it would read 67,1. The number and its unit are joined by a no-break space.
        QVERIFY2(shownProgress.contains(QStringLiteral(" % — ")) &&
                     shownProgress.endsWith(QStringLiteral("sur 64,0\u00a0Mo")),
                 qPrintable(shownProgress));
        // A screen reader names the bar by what it downloads.
        QCOMPARE(progressName, QStringLiteral("Téléchargement de la version 1.3.0"));
        auto* notice = listener.findChild<QWidget*>(QStringLiteral("selfUpdateNotice"));
        QVERIFY(notice->isVisible());
        QTest::mouseClick(listener.findChild<QPushButton*>(QStringLiteral("selfUpdateClose")),
                          Qt::LeftButton);
        // Closing the message is what takes the controller from Failed back to Idle, and the
        // listener hides with it.
        QCOMPARE(controller_->phase(), Phase::Idle);
        QVERIFY(listener.isHidden());
    }

    void putsOffAVersionFromTheDialog() {
        publishPackage({"1.3.0", "Notes", false, "1.0.0"}, "paquet");
        SelfUpdateListener listener;
        listener.bind(controller_.get());
        check();
        QTRY_VERIFY(listener.offerDialog() && listener.offerDialog()->isVisible());

        QTest::mouseClick(
            listener.offerDialog()->findChild<QPushButton*>(QStringLiteral("selfUpdateLater")),
            Qt::LeftButton);

        // The dialog may go away after the click has returned, so its end is waited for before the
        // phase is read.
        QTRY_VERIFY(!listener.offerDialog());
        QCOMPARE(controller_->phase(), Phase::Idle);
        QVERIFY(!packageWasRequested());
    }

    // The whole path with real programs: the installed manager is the built
    // one stamped 1.2.0, the new version the same program stamped 1.3.0.
    void restartsOnAMandatoryVersionWithoutAsking() {
        const std::string previous = realManager("1.2.0");
        machine_->writeFile(program, QByteArray::fromStdString(previous));
        QFile::setPermissions(machine_->hostPath(program),
                              QFile::permissions(machine_->hostPath(program)) | QFile::ExeOwner);
        publishProgram({"1.3.0", "Correctif de sécurité.", true, "1.0.0"}, realManager("1.3.0"));
        // A named object, so that it lasts until the test ends; a temporary would be destroyed
        // before check() starts. The tests that run real programs each hold one.
        const InstalledClock<platform::Clock> realTime;
        QSignalSpy offered(controller_.get(), &SelfUpdateController::offered);

        check();

        // A mandatory version goes from the check into the install without the signal that opens
        // the dialog.
        QCOMPARE(offered.size(), 0);
        QCOMPARE(endedProcess_, 1);
        QCOMPARE(sim::readVersionStamp(machine_->hostPath(program).toStdString()),
                 std::optional<std::string>("1.3.0"));
        // After a successful update the replaced program stays in the backup folder, still with
        // its own stamp.
        QCOMPARE(sim::readVersionStamp(
                     machine_->hostPath(backupFolder + QStringLiteral("\\TalvoraManager.exe"))
                         .toStdString()),
                 std::optional<std::string>("1.2.0"));
        QVERIFY(workFolders().isEmpty());
    }

    void putsThePreviousVersionBackWhenTheNewOneDoesNotStart() {
        const std::string previous = realManager("1.2.0");
        placeRealManager(program, "1.2.0");
        // A script that quits at once with code 3. It passes the size, digest and signature
        // checks, so the update goes through and fails only when the new program is started.
        publishProgram({"1.3.0", "Notes", false, "1.0.0"}, "#!/bin/sh\nexit 3\n");
        check();
        QCOMPARE(controller_->phase(), Phase::Offered);
        const InstalledClock<platform::Clock> realTime;

        QVERIFY(installSaying(QStringLiteral(
            "La version 1.3.0 n'a pas démarré : la version 1.2.0 a été remise en place.")));

        // The running manager is told to end although the update failed.
        QCOMPARE(endedProcess_, 1);
        // Compared byte for byte: the previous program itself has to come back, not just one with
        // the same version.
        QCOMPARE(machine_->readFile(program), QByteArray::fromStdString(previous));
        // Falling back uses the backup up, whereas a successful update leaves it in place.
        QVERIFY(!machine_->exists(backupFolder));
        QVERIFY(workFolders().isEmpty());
    }

    // The version it fell back to does not install the same mandatory
    // version again at each start: it offers it, saying why.
    void offersAMandatoryVersionThatDidNotStartInsteadOfInstallingItAgain() {
        placeRealManager(program, "1.2.0");
        publishProgram({"1.3.0", "Correctif de sécurité.", true, "1.0.0"}, "#!/bin/sh\nexit 3\n");
        const InstalledClock<platform::Clock> realTime;
        // The first attempt: the version is mandatory, so this installs it, sees it fail to start
        // and puts 1.2.0 back.
        check();
        QCOMPARE(endedProcess_, 1);
        QCOMPARE(sim::readVersionStamp(machine_->hostPath(program).toStdString()),
                 std::optional<std::string>("1.2.0"));
        // The first attempt has already fetched the package, so the later checks compare with this
        // count instead of with zero.
        const int requestsBefore = packageRequests();

        // Stands for the next start of the manager. The failed attempt has to be remembered
        // outside the controller, since this one knows nothing of the first.
        makeController();
        SelfUpdateListener listener;
        listener.bind(controller_.get());
        QSignalSpy offered(controller_.get(), &SelfUpdateController::offered);
        check();

        QCOMPARE(controller_->phase(), Phase::Offered);
        QVERIFY(controller_->offerFailedBefore());
        QCOMPARE(offered.size(), 1);
        // Making the offer must not download the package again; that waits for the user's answer.
        QCOMPARE(packageRequests(), requestsBefore);
        QCOMPARE(endedProcess_, 1);
        QTRY_VERIFY(listener.offerDialog() && listener.offerDialog()->isVisible());
        const auto* reason =
            listener.offerDialog()->findChild<QLabel*>(QStringLiteral("selfUpdateOfferReason"));
        QVERIFY(reason);
        QCOMPARE(
            reason->text(),
            QStringLiteral("Elle n'a pas démarré lors d'une précédente tentative et la version "
                           "1.2.0 a été remise en place : elle ne s'installe donc plus "
                           "d'elle-même. Vous pouvez réessayer maintenant ou plus tard."));

        // "Plus tard" puts it off until the next start, mandatory as it is.
        QTest::mouseClick(
            listener.offerDialog()->findChild<QPushButton*>(QStringLiteral("selfUpdateLater")),
            Qt::LeftButton);
        QTRY_COMPARE(controller_->phase(), Phase::Idle);
        // offerFor ignores a put-off for a mandatory version, as an earlier row shows. Here the
        // failed start lifts that rule, and the same version stays put off.
        check();
        QCOMPARE(controller_->phase(), Phase::Idle);
        QCOMPARE(packageRequests(), requestsBefore);
    }

    // Started from Downloads, the manager replaces its own files and nothing
    // else there, whether the new version starts or not.
    void touchesNothingElseWhenStartedFromDownloads_data() {
        QTest::addColumn<bool>("starts");
        QTest::newRow("the new version starts") << true;
        QTest::newRow("the new version does not start") << false;
    }

    void touchesNothingElseWhenStartedFromDownloads() {
        QFETCH(bool, starts);
        // init() has already built the controller, so the program's place has to be read when the
        // update runs, not when the controller is made.
        machine_->setSetting("managerExecutable", downloadedProgram.toStdString());
        placeRealManager(downloadedProgram, "1.2.0");
        // The user's files cover several ways to go wrong: a plain file, one in a subfolder, and
        // one whose name begins like the program's, which a match on the name's start would sweep
        // up.
        machine_->writeFile(downloads + QStringLiteral("\\facture-2025-03.pdf"), "%PDF facture");
        machine_->writeFile(downloads + QStringLiteral("\\photos\\vitrine.jpg"), "JPEG vitrine");
        machine_->writeFile(downloads + QStringLiteral("\\TalvoraManager-notes.txt"), "à lire");
        // A folder of the user's that happens to bear the backup's name.
        machine_->writeFile(downloads + QStringLiteral(".backup\\archives.zip"), "PK archives");
        // The program is left out because it is the one file already there that may change.
        const Snapshot userFiles = [this] {
            Snapshot files = snapshot(downloads);
            files.remove(QStringLiteral("TalvoraManager.exe"));
            return files;
        }();
        const Snapshot userBackupFolder = snapshot(downloads + QStringLiteral(".backup"));
        std::vector<sim::ArchiveEntry> files = sim::managerPackageFiles(
            starts ? realManager("1.3.0") : std::string("#!/bin/sh\nexit 3\n"));
        // A second file in a folder that does not exist yet: it has to be added when the update
        // succeeds and taken away, folder included, when it is undone.
        files.push_back({"platforms/qwindows.dll", "greffon"});
        sim::publishManagerRelease(sim::releaseStoreFolder(machine_->root()),
                                   world_->baseUrl().toStdString(), {"1.3.0", "Notes", true}, files,
                                   worldKey());
        const InstalledClock<platform::Clock> realTime;

        check();

        QCOMPARE(endedProcess_, 1);
        Snapshot after = snapshot(downloads);
        QCOMPARE(sim::readVersionStamp(machine_->hostPath(downloadedProgram).toStdString()),
                 std::optional<std::string>(starts ? "1.3.0" : "1.2.0"));
        after.remove(QStringLiteral("TalvoraManager.exe"));
        // take() returns the file's content and removes it from the map, so the comparison with
        // the user's files below is exact. For a missing key it returns an empty array, as the
        // failing case expects.
        QCOMPARE(after.take(QStringLiteral("platforms/qwindows.dll")),
                 starts ? QByteArray("greffon") : QByteArray());
        // Snapshots hold files only, so an empty folder left behind would go unnoticed without
        // this.
        QCOMPARE(machine_->exists(downloads + QStringLiteral("\\platforms")), starts);
        QCOMPARE(after, userFiles);
        Snapshot backup = snapshot(downloads + QStringLiteral(".backup"));
        if (starts) {
            QCOMPARE(
                sim::readVersionStamp(
                    machine_->hostPath(downloads + QStringLiteral(".backup\\TalvoraManager.exe"))
                        .toStdString()),
                std::optional<std::string>("1.2.0"));
            // On success the old program joins the user's archives.zip in this folder. With it set
            // aside, the rest must be what it was; after a failed start there must be nothing
            // extra to remove.
            backup.remove(QStringLiteral("TalvoraManager.exe"));
        }
        QCOMPARE(backup, userBackupFolder);
    }
};

// The tests create widgets and click on them, which needs a full application object; the guiless
// main would not do.
QTEST_MAIN(SelfUpdateTest)
#include "self_update_test.moc"
