/*
 * Runs WindowsProgram::installObjetsMetiersInteractive on a simulated machine, against a local
 * server that serves a store of installers with a signed manifest. A test publishes a build, often
 * spoils one thing in the store or the settings, runs the installation and reads the outcome. That
 * outcome is the failure text, the paths requested from the server, the journal of programs run,
 * the uninstall registry and the work folders left behind. The machine and the server are made
 * anew for each test and each data row, so no state passes from one to the next.
 */
#include "platform/platform.h"
#include "platform/private_files.h"
#include "release_world.h"
#include "services/windows_program.h"
#include "store_publisher.h"
#include "support/run_task.h"
#include "support/test_machine.h"
#include "support/world_server_process.h"
#include "uninstall_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTest>
#include <memory>

using test_support::failureOf;
using test_support::runTask;
using Json = nlohmann::json;

namespace {

// Marks this process and its children elevated, as an accepted elevation
// prompt does, while the machine's user is a standard user.
class ElevatedProcess {
public:
    // The environment is inherited by child processes, which is how they come to count as elevated
    // too. The destructor also runs when a failed QVERIFY returns early, so the next test does not
    // start elevated.
    ElevatedProcess() { qputenv("TALVORA_SIM_ELEVATED", "1"); }
    ~ElevatedProcess() { qunsetenv("TALVORA_SIM_ELEVATED"); }
    ElevatedProcess(const ElevatedProcess&) = delete;
    ElevatedProcess& operator=(const ElevatedProcess&) = delete;

    // For a moment, this process acts as one of the user's non-elevated ones.
    class Suspended {
    public:
        // The destructor sets the variable whatever its earlier state, so this belongs inside the
        // lifetime of an ElevatedProcess. The variable is shared by the whole process: keep the
        // scope down to the one action that must lack the rights.
        Suspended() { qunsetenv("TALVORA_SIM_ELEVATED"); }
        ~Suspended() { qputenv("TALVORA_SIM_ELEVATED", "1"); }
        Suspended(const Suspended&) = delete;
        Suspended& operator=(const Suspended&) = delete;
    };
};

} // namespace

class ObjetsMetiersInstallerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test_support::TestMachine> machine_;
    // Declared after machine_, whose root it is built on, so that it is also destroyed first when
    // the test object goes away.
    std::unique_ptr<test_support::WorldServerProcess> world_;

    // Where an earlier version kept its copy, in the shared temporary folder.
    QString formerLocalCopy() const {
        return QString::fromStdString(platform::paths().tempFolder()) +
               QStringLiteral("\\Objets100c_1010.exe");
    }

    // The installations' private folders left in the temporary folder.
    QStringList workFolders() const {
        // The temporary folder is a Windows path, which hostPath turns into the real folder behind
        // it. A folder that does not exist gives an empty list, the same as one with nothing left
        // in it.
        return QDir(machine_->hostPath(QString::fromStdString(platform::paths().tempFolder())))
            .entryList({QStringLiteral("talvora-*")}, QDir::Dirs);
    }

    // Publishing and signing again both use this key, so a manifest that a test edits and then
    // signs with it still passes the signature check. The test then reaches the check that comes
    // after it.
    sim::WorldSigningKey worldKey() const {
        return sim::WorldSigningKey::ensure(sim::worldFolder(machine_->root()));
    }

    // Puts the build for this Sage version in the store, with its entry in the signed manifest. A
    // version absent from the builds publishes nothing and reports nothing. Tests that spoil a
    // store file do so after this call, as it is what writes them.
    void publishInstaller(int sageMajor) const {
        for (const sim::InstallerBuild& build : sim::objetsMetiersBuilds()) {
            if (build.sageMajor == sageMajor) {
                sim::publishObjetsMetiersInstaller(sim::releaseStoreFolder(machine_->root()),
                                                   sim::readWholeFile(TALVORA_INSTALLER_PROGRAM),
                                                   build, worldKey());
            }
        }
    }

    std::filesystem::path storeFile(const std::string& name) const {
        return sim::releaseStoreFolder(machine_->root()) / "objets100c" / name;
    }

    // The installer's run in the tools' journal; null when it did not run.
    Json installerRun() const {
        // The entry is found by the start of its name and not by its place, since the journal also
        // holds other programs, such as the PowerShell listing of the installed ones.
        for (const Json& call : machine_->journal()) {
            if (call["program"].get<std::string>().starts_with("Objets100c_")) {
                return call;
            }
        }
        return nullptr;
    }

    bool installerRan() const { return !installerRun().is_null(); }

    // Keeps the order and the repeats of the requests, so that a comparison also catches a file
    // fetched too early or twice.
    std::vector<std::string> requestedPaths() const {
        std::vector<std::string> paths;
        for (const Json& request : world_->requests()) {
            paths.push_back(request["path"]);
        }
        return paths;
    }

    // Reads the result back through the application's own detection, from the uninstall registry.
    // Empty means that no Objets Metiers with a readable version is registered.
    std::optional<int> installedObjetsMetiers() const {
        return WindowsProgram::getObjetsMetiersMajorVersion(
            runTask(WindowsProgram::getSagePrograms()));
    }

private slots:
    // Qt Test calls this before each test function and, for a test with data, before each row.
    void init() {
        machine_ = std::make_unique<test_support::TestMachine>();
        world_ = std::make_unique<test_support::WorldServerProcess>(machine_->root());
    }

    // The reverse of init: the server goes before the machine whose root it was given.
    void cleanup() {
        world_.reset();
        machine_.reset();
    }

    // Each Sage version has its own build number in the file name: 9 gives 902, 10 gives 1010 and
    // 11 gives 1100.
    void installsTheBuildForTheSageVersion_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("path");
        QTest::newRow("Sage 9") << 9 << QStringLiteral("/objets100c/Objets100c_902.exe");
        QTest::newRow("Sage 10") << 10 << QStringLiteral("/objets100c/Objets100c_1010.exe");
        QTest::newRow("Sage 11") << 11 << QStringLiteral("/objets100c/Objets100c_1100.exe");
    }

    void installsTheBuildForTheSageVersion() {
        QFETCH(int, version);
        QFETCH(QString, path);
        publishInstaller(version);
        // A link planted where an earlier version wrote its copy: its target stays as it is.
        machine_->writeFile(QStringLiteral("C:\\precious.txt"), "precious");
        // The link cannot be created in a folder that does not exist yet.
        QDir().mkpath(QFileInfo(machine_->hostPath(formerLocalCopy())).absolutePath());
        QVERIFY(QFile::link(machine_->hostPath(QStringLiteral("C:\\precious.txt")),
                            machine_->hostPath(formerLocalCopy())));

        runTask(WindowsProgram::installObjetsMetiersInteractive(version));

        // The whole exchange, in order: the manifest, its signature, then the one installer. An
        // installer fetched before the manifest was checked, or a second one, would fail here.
        QCOMPARE(requestedPaths(),
                 (std::vector<std::string>{"/objets100c/manifest.json",
                                           "/objets100c/manifest.json.sig", path.toStdString()}));
        QCOMPARE(installedObjetsMetiers(), std::optional<int>(version));
        const Json run = installerRun();
        // The journal holds the bare file name, so the store folder is put in front:
        // Objets100c_902.exe becomes /objets100c/Objets100c_902.exe for Sage 9.
        QCOMPARE(QStringLiteral("/objets100c/") +
                     QString::fromStdString(run["program"].get<std::string>()),
                 path);
        QVERIFY(run["arguments"].empty());
        // A download written to the former place would have gone through the link and replaced
        // this text.
        QCOMPARE(machine_->readFile(QStringLiteral("C:\\precious.txt")), QByteArray("precious"));
        QVERIFY(workFolders().isEmpty());
    }

    // The elevated manager runs the installer from its private folder: the
    // same user's non-elevated processes may not put a DLL beside it, which
    // the installer would load with the manager's rights.
    void aNonElevatedProcessCannotPlantADllBesideTheInstaller() {
        publishInstaller(11);
        // The user has no administrator rights, so the elevation comes from the process alone.
        // That is what separates the installation from the user's other processes in this test.
        machine_->setAdministrator(false);
        const ElevatedProcess elevated;
        const QString temp =
            machine_->hostPath(QString::fromStdString(platform::paths().tempFolder()));
        // QFileSystemWatcher cannot watch a folder that does not exist, so it is created first.
        QDir().mkpath(temp);
        QStringList refusals;
        int planted = 0;
        QFileSystemWatcher watcher({temp});
        // Any change in the temporary folder triggers an attempt in each work folder present at
        // that moment. The signal arrives through the event loop while the installation is under
        // way, so one run may make several attempts.
        connect(&watcher, &QFileSystemWatcher::directoryChanged, this, [&] {
            for (const QString& folder : workFolders()) {
                const ElevatedProcess::Suspended nonElevated;
                try {
                    // The file is opened by its Windows path, through the platform layer that
                    // applies the simulated rights. The watcher above needs the host path instead.
                    platform::ExclusiveFile dll(
                        (QString::fromStdString(platform::paths().tempFolder()) + u'\\' + folder +
                         QStringLiteral("\\version.dll"))
                            .toStdString());
                    dll.write("MZ", 2);
                    // Reached only when the file was both created and written, since a refusal
                    // throws before this point.
                    ++planted;
                } catch (const std::exception& error) {
                    // The exception is kept as text and goes no further: Qt does not support
                    // exceptions that leave a slot and pass through its event loop.
                    refusals.append(QString::fromUtf8(error.what()));
                }
            }
        });

        runTask(WindowsProgram::installObjetsMetiersInteractive(11));

        QCOMPARE(planted, 0);
        // Without this, zero planted files would also be the result of a watcher that never fired.
        // A refusal proves that an attempt was made.
        QVERIFY(!refusals.isEmpty());
        // Code 5 is access denied on Windows. It tells a refusal for lack of rights from a failure
        // with another cause, such as a folder already removed.
        QVERIFY2(refusals.front().contains(QStringLiteral("(code 5)")),
                 qPrintable(refusals.front()));
        QVERIFY(installerRan());
        for (const Json& call : machine_->journal()) {
            QVERIFY(call["program"] != "version.dll");
        }
    }

    // The installer runs only under a certificate the build pins, whatever
    // name the certificate carries.
    void refusesAnInstallerSignedUnderAnotherCertificate_data() {
        QTest::addColumn<QString>("signer");
        QTest::addColumn<QString>("failure");
        QTest::newRow("Sage's name under another root")
            << QStringLiteral(R"({"name": "Sage", "thumbprint": "0a0b", "rootThumbprint": "0c0d"})")
            << QStringLiteral("Exception: L'installateur téléchargé est signé au nom de « Sage », "
                              "mais ni son certificat (empreinte SHA-256 0a0b) ni la racine de sa "
                              "chaîne (0c0d) ne sont ceux de l'éditeur attendu");
        // Only the name is given, and the expected text speaks only of the name.
        QTest::newRow("another name under the pinned root")
            << QStringLiteral(R"({"name": "Outils Dupont"})")
            << QStringLiteral("Exception: L'installateur téléchargé est signé par « Outils "
                              "Dupont », qui n'est pas l'éditeur attendu");
    }

    void refusesAnInstallerSignedUnderAnotherCertificate() {
        QFETCH(QString, signer);
        QFETCH(QString, failure);
        publishInstaller(11);
        machine_->setSetting("installerSigner", Json::parse(signer.toStdString()));

        QCOMPARE(failureOf(WindowsProgram::installObjetsMetiersInteractive(11)), failure);
        // The signature can be read only once the file is there, so the refusal falls between the
        // download and the run. The work folder must go in this case as well.
        QVERIFY(!installerRan());
        QVERIFY(workFolders().isEmpty());
    }

    void reportsTheInstallersExitCode() {
        publishInstaller(11);
        // The exit code is set on the world's side and must come back unchanged in the message: 1
        // gives "(code 1)".
        world_->configure({{"objetsMetiersInstallerExitCode", 1}});
        QCOMPARE(failureOf(WindowsProgram::installObjetsMetiersInteractive(11)),
                 QStringLiteral("Exception: Installation failed (code 1)"));
        // Unlike the refusals, this failure comes after the run, so the journal has the installer
        // while the registry still has no library.
        QVERIFY(installerRan());
        QVERIFY(workFolders().isEmpty());
        QCOMPARE(installedObjetsMetiers(), std::optional<int>());
    }

    void reportsAMissingInstaller() {
        publishInstaller(10);
        // The manifest keeps listing the file, so its checks pass and the failure is the
        // download's own 404.
        std::filesystem::remove(storeFile("Objets100c_1010.exe"));
        QCOMPARE(failureOf(WindowsProgram::installObjetsMetiersInteractive(10)),
                 QStringLiteral("Exception: Download failed: 404"));
        QVERIFY(!installerRan());
        QVERIFY(workFolders().isEmpty());
    }

    // Each row names a fault, which the test turns into a change in the store, and the start of
    // the message it must cause. Some texts stop early because what follows varies, such as the
    // date after "a expiré le" or the size after "dépasse les".
    void refusesWhatTheSignedManifestDoesNotVouchFor_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("failure");
        QTest::newRow("unsigned manifest")
            << QStringLiteral("unsigned")
            << QStringLiteral("Exception: Signature de objets100c/manifest.json introuvable "
                              "(statut 404): rien n'a "
                              "été modifié");
        QTest::newRow("manifest changed after signing")
            << QStringLiteral("changed")
            << QStringLiteral("Exception: La signature de objets100c/manifest.json n'est pas celle "
                              "de l'éditeur: "
                              "rien n'a été modifié");
        QTest::newRow("manifest signed with an unknown key")
            << QStringLiteral("unknown key")
            << QStringLiteral("Exception: La signature de objets100c/manifest.json n'est pas celle "
                              "de l'éditeur: "
                              "rien n'a été modifié");
        QTest::newRow("installer not listed")
            << QStringLiteral("not listed")
            << QStringLiteral("Exception: Objets100c_1100.exe absent du manifeste signé des "
                              "installateurs: rien "
                              "n'a été modifié");
        // Shared by the five rows whose entry is signed properly but holds a value that cannot be
        // used.
        const QString invalidEntry = QStringLiteral(
            "Exception: Entrée de Objets100c_1100.exe invalide dans le manifeste signé des "
            "installateurs (taille, empreinte SHA-256 ou version): rien n'a été modifié");
        QTest::newRow("negative size") << QStringLiteral("negative size") << invalidEntry;
        QTest::newRow("size beyond 64 bits") << QStringLiteral("huge size") << invalidEntry;
        QTest::newRow("fractional size") << QStringLiteral("fractional size") << invalidEntry;
        QTest::newRow("digest no SHA-256") << QStringLiteral("short digest") << invalidEntry;
        QTest::newRow("version no dotted numbers") << QStringLiteral("bad version") << invalidEntry;
        QTest::newRow("manifest expired")
            << QStringLiteral("expired")
            << QStringLiteral("Exception: Le magasin de versions n'est pas à jour: "
                              "objets100c/manifest.json a expiré le");
        QTest::newRow("manifest signed before it said what it is")
            << QStringLiteral("older format")
            << QStringLiteral("Exception: Le magasin de versions n'est pas à jour: "
                              "objets100c/manifest.json est signé dans un format antérieur, sans "
                              "« kind » ni « expires »");
        QTest::newRow("another signed file at the manifest's address")
            << QStringLiteral("other kind")
            << QStringLiteral("Exception: objets100c/manifest.json refusé: le magasin sert à sa "
                              "place un fichier signé qui décrit les versions de Talvora Manager");
        QTest::newRow("installer replaced in the store")
            << QStringLiteral("replaced")
            << QStringLiteral(
                   "Exception: L'installateur téléchargé ne correspond pas au manifeste signé des "
                   "installateurs (taille ou empreinte SHA-256): rien n'a été modifié");
        QTest::newRow("installer larger than listed")
            << QStringLiteral("larger")
            << QStringLiteral("Exception: Téléchargement interrompu: le fichier dépasse les");
    }

    // Applies the row's fault to a sound store, then checks that the installation stops with
    // nothing run, left behind or installed. A new fault needs its own branch or map entry:
    // without one the store stays sound, the installation succeeds and the row fails. The map
    // gives the field to replace and its bad value, so "short digest" sets sha256 to abc123.
    void refusesWhatTheSignedManifestDoesNotVouchFor() {
        // Entries signed by the maker that still cannot bound the download.
        const std::map<QString, std::pair<std::string, Json>> invalidEntries = {
            {QStringLiteral("negative size"), {"size", -1}},
            {QStringLiteral("huge size"), {"size", 1e300}},
            {QStringLiteral("fractional size"), {"size", 1024.5}},
            {QStringLiteral("short digest"), {"sha256", "abc123"}},
            {QStringLiteral("bad version"), {"version", "onze"}},
        };
        QFETCH(QString, fault);
        QFETCH(QString, failure);
        publishInstaller(11);
        const std::filesystem::path manifest = storeFile("manifest.json");
        Json listed = Json::parse(sim::readWholeFile(manifest));
        if (fault == QStringLiteral("unsigned")) {
            std::filesystem::remove(storeFile("manifest.json.sig"));
        } else if (fault == QStringLiteral("changed")) {
            // The new digest is well formed and the old signature is left in place, so only the
            // signature check can object.
            listed["files"]["Objets100c_1100.exe"]["sha256"] = sim::sha256Hex("another installer");
            sim::writeFileAtomically(manifest, listed.dump(2));
        } else if (fault == QStringLiteral("unknown key")) {
            // The manifest keeps its exact content; only its signature now comes from a key the
            // application does not know.
            sim::signStoreFile(manifest, sim::WorldSigningKey::generate());
        } else if (fault == QStringLiteral("not listed")) {
            listed["files"].erase("Objets100c_1100.exe");
            sim::writeFileAtomically(manifest, listed.dump(2));
            // Signing comes after writing, as it works on the file in the store. With a valid
            // signature, the missing entry is the only fault left.
            sim::signStoreFile(manifest, worldKey());
        } else if (const auto entry = invalidEntries.find(fault); entry != invalidEntries.end()) {
            listed["files"]["Objets100c_1100.exe"][entry->second.first] = entry->second.second;
            sim::writeFileAtomically(manifest, listed.dump(2));
            sim::signStoreFile(manifest, worldKey());
        } else if (fault == QStringLiteral("expired") || fault == QStringLiteral("older format") ||
                   fault == QStringLiteral("other kind")) {
            if (fault == QStringLiteral("expired")) {
                // A negative delay gives a date already past, in a manifest that is otherwise
                // valid and signed.
                listed["expires"] = sim::expiryIn(-60);
            } else if (fault == QStringLiteral("older format")) {
                listed.erase("kind");
                listed.erase("expires");
            } else {
                // The signature is genuine, so only the declared kind shows that this file
                // describes something else.
                listed["kind"] = "talvora-manager-versions";
            }
            sim::writeFileAtomically(manifest, listed.dump(2));
            sim::signStoreFile(manifest, worldKey());
        } else if (fault == QStringLiteral("replaced")) {
            std::string other = sim::readWholeFile(storeFile("Objets100c_1100.exe"));
            // Flips the lowest bit of the last byte. The size stays as listed, so the digest alone
            // must reveal the change.
            other.back() = char(other.back() ^ 1);
            sim::writeFileAtomically(storeFile("Objets100c_1100.exe"), other);
        } else if (fault == QStringLiteral("larger")) {
            const std::string installer = sim::readWholeFile(storeFile("Objets100c_1100.exe"));
            // Three copies make the file three times its listed size, and the download must stop
            // once it passes the limit instead of taking it all.
            sim::writeFileAtomically(storeFile("Objets100c_1100.exe"),
                                     installer + installer + installer);
        }

        const QString actual = failureOf(WindowsProgram::installObjetsMetiersInteractive(11));
        QVERIFY2(actual.startsWith(failure), qPrintable(actual));
        QVERIFY(!installerRan());
        QVERIFY(workFolders().isEmpty());
        QCOMPARE(installedObjetsMetiers(), std::optional<int>());
    }

    // An installer older than the installed library is never run, whichever
    // signed manifest lists it.
    void refusesAnInstallerOlderThanTheInstalledLibrary() {
        publishInstaller(11);
        // The build for Sage 11 brings 11.00 and the registry holds 11.50. The major versions are
        // equal, so the comparison must go beyond them.
        sim::UninstallRegistry(machine_->root())
            .set(sim::RegistryView::Wow6432, "{Objets100c-11}",
                 {{"DisplayName", "Sage 100 Objets Metiers 11.50"}, {"DisplayVersion", "11.50"}});

        QCOMPARE(failureOf(WindowsProgram::installObjetsMetiersInteractive(11)),
                 QStringLiteral("Exception: Installation refusée: l'installateur apporte Objets "
                                "Métiers 11.00, plus ancien que la version 11.50 installée; rien "
                                "n'a été modifié"));
        // The version is taken from the signed manifest, so the refusal comes before the installer
        // is even requested.
        QCOMPARE(requestedPaths(), (std::vector<std::string>{"/objets100c/manifest.json",
                                                             "/objets100c/manifest.json.sig"}));
        QVERIFY(!installerRan());
        QVERIFY(workFolders().isEmpty());
    }

    void refusesAVersionWithoutInstaller() {
        QCOMPARE(failureOf(WindowsProgram::installObjetsMetiersInteractive(12)),
                 QStringLiteral("Exception: Aucun installateur Objets Métiers pour Sage 12"));
        // Sage 12 is not in the table of installers, which is known without asking the store.
        QVERIFY(world_->requests().empty());
    }

    void refusesAStoreThatIsNotHttps() {
        publishInstaller(11);
        // Works on a copy, as replace changes the string in place. Only the scheme differs, so the
        // refusal cannot come from a wrong host or port.
        const QString plain = QString(world_->baseUrl())
                                  .replace(QStringLiteral("https://"), QStringLiteral("http://"));
        world_->configure({{"releaseStoreBaseUrl", plain.toStdString()}});
        const QString failure = failureOf(WindowsProgram::installObjetsMetiersInteractive(11));
        QVERIFY2(failure.startsWith(QStringLiteral("Exception: Téléchargement refusé")),
                 qPrintable(failure));
        // Not even the manifest may be requested over plain HTTP.
        QVERIFY(world_->requests().empty());
    }

    void buildsTheTableFromTheStoresAddress() {
        const std::map<int, QString> installers = WindowsProgram::objetsMetiersInstallers();
        // The count is written as std::size_t because QCOMPARE wants both sides to have the same
        // type.
        QCOMPARE(installers.size(), std::size_t(3));
        QCOMPARE(installers.at(10),
                 world_->baseUrl() + QStringLiteral("/objets100c/Objets100c_1010.exe"));
    }
};

QTEST_GUILESS_MAIN(ObjetsMetiersInstallerTest)
#include "objets_metiers_installer_test.moc"
