#include <QTest>
#include <memory>

#include "auth/world_server_process.h"
#include "platform/platform.h"
#include "release_world.h"
#include "services/windows_program.h"
#include "store_publisher.h"
#include "support/run_task.h"
#include "support/test_machine.h"
#include "uninstall_registry.h"

using test_support::failureOf;
using test_support::runTask;
using Json = nlohmann::json;

class ObjetsMetiersInstallerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test_support::TestMachine> machine_;
    std::unique_ptr<test_support::WorldServerProcess> world_;

    QString localCopy() const {
        return QString::fromStdString(platform::paths().tempFolder()) + QStringLiteral("\\Objets100c_1010.exe");
    }

    void publishInstaller(int sageMajor) const {
        for (const sim::InstallerBuild& build : sim::objetsMetiersBuilds()) {
            if (build.sageMajor == sageMajor) {
                sim::publishObjetsMetiersInstaller(sim::releaseStoreFolder(machine_->root()),
                                                   sim::readWholeFile(TALVORA_INSTALLER_PROGRAM), build);
            }
        }
    }

    std::filesystem::path storeFile(const std::string& name) const {
        return sim::releaseStoreFolder(machine_->root()) / "objets100c" / name;
    }

    bool installerRan() const {
        for (const Json& call : machine_->journal()) {
            if (call["program"] == "Objets100c_1010.exe") {
                return true;
            }
        }
        return false;
    }

    std::vector<std::string> requestedPaths() const {
        std::vector<std::string> paths;
        for (const Json& request : world_->requests()) {
            paths.push_back(request["path"]);
        }
        return paths;
    }

    std::optional<int> installedObjetsMetiers() const {
        return WindowsProgram::getObjetsMetiersMajorVersion(runTask(WindowsProgram::getSagePrograms()));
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
        // A copy left behind by an earlier run is replaced, never run.
        machine_->writeFile(localCopy(), "left over");

        runTask(WindowsProgram::installObjetsMetiersInteractive(version));

        QCOMPARE(requestedPaths(),
                 (std::vector<std::string>{path.toStdString(), path.toStdString() + ".sha256"}));
        QCOMPARE(installedObjetsMetiers(), std::optional<int>(version));
        const Json run = machine_->journal().front();
        QCOMPARE(run["program"].get<std::string>(), std::string("Objets100c_1010.exe"));
        QVERIFY(run["arguments"].empty());
        QVERIFY(!machine_->exists(localCopy()));
    }

    void reportsTheInstallersExitCode() {
        publishInstaller(11);
        world_->configure({{"objetsMetiersInstallerExitCode", 1}});
        QCOMPARE(failureOf(WindowsProgram::installObjetsMetiersInteractive(11)),
                 QStringLiteral("Exception: Installation failed (code 1)"));
        QVERIFY(installerRan());
        QVERIFY(!machine_->exists(localCopy()));
        QCOMPARE(installedObjetsMetiers(), std::optional<int>());
    }

    void reportsAMissingInstaller() {
        QCOMPARE(failureOf(WindowsProgram::installObjetsMetiersInteractive(10)),
                 QStringLiteral("Exception: Download failed: 404"));
        QVERIFY(!installerRan());
        QVERIFY(!machine_->exists(localCopy()));
    }

    void refusesAnInstallerThatIsNotTheStoresOwn() {
        publishInstaller(11);
        sim::writeFileAtomically(storeFile("Objets100c_1100.exe.sha256"),
                                 sim::sha256Hex("another installer") + "  Objets100c_1100.exe\n");
        QCOMPARE(failureOf(WindowsProgram::installObjetsMetiersInteractive(11)),
                 QStringLiteral("Exception: L'installateur téléchargé ne correspond pas à son empreinte SHA-256"));
        QVERIFY(!installerRan());
        QVERIFY(!machine_->exists(localCopy()));
    }

    void refusesAnInstallerWithoutPublishedDigest() {
        publishInstaller(9);
        std::filesystem::remove(storeFile("Objets100c_902.exe.sha256"));
        QCOMPARE(failureOf(WindowsProgram::installObjetsMetiersInteractive(9)),
                 QStringLiteral("Exception: Empreinte SHA-256 de l'installateur introuvable: 404"));
        QVERIFY(!installerRan());
    }

    void refusesAVersionWithoutInstaller() {
        QCOMPARE(failureOf(WindowsProgram::installObjetsMetiersInteractive(12)),
                 QStringLiteral("Exception: Aucun installateur Objets Métiers pour Sage 12"));
        QVERIFY(world_->requests().empty());
    }

    void refusesAStoreThatIsNotHttps() {
        publishInstaller(11);
        const QString plain = QString(world_->baseUrl()).replace(QStringLiteral("https://"), QStringLiteral("http://"));
        world_->configure({{"releaseStoreBaseUrl", plain.toStdString()}});
        const QString failure = failureOf(WindowsProgram::installObjetsMetiersInteractive(11));
        QVERIFY2(failure.startsWith(QStringLiteral("Exception: Téléchargement refusé")), qPrintable(failure));
        QVERIFY(world_->requests().empty());
    }

    void buildsTheTableFromTheStoresAddress() {
        const std::map<int, QString> installers = WindowsProgram::objetsMetiersInstallers();
        QCOMPARE(installers.size(), std::size_t(3));
        QCOMPARE(installers.at(10), world_->baseUrl() + QStringLiteral("/objets100c/Objets100c_1010.exe"));
    }
};

QTEST_GUILESS_MAIN(ObjetsMetiersInstallerTest)
#include "objets_metiers_installer_test.moc"
