/*
 * Checks how the simulated machine maps Windows paths onto host files and who may write to them.
 * SimPaths::toHost resolves a path component by component against what already exists, fromHost
 * goes back, and the write functions apply the elevation set on the TestMachine. Files are
 * prepared while the machine is still elevated; setAdministrator(false) comes just before the
 * action under test. The last test follows such a refusal up through
 * WindowsServiceManager::startService() to the message the user reads.
 */
#include "platform/sim/sim_paths.h"
#include "services/config_service.h"
#include "services/windows_service.h"
#include "support/run_task.h"
#include "support/test_machine.h"

#include <QTest>

using namespace std::chrono_literals;
using test_support::runTask;

namespace {

// Maps a Windows path to its host file and strips the machine's root folder, which leaves a text
// such as drives/c/Talvora/a.txt. Expected values can then be written out in full, wherever the
// machine lives on the host.
QString relativeHost(const test_support::TestMachine& machine, const QString& windowsPath) {
    const auto host = sim::SimPaths(machine.root()).toHost(windowsPath.toStdString());
    return QString::fromStdString(
        host.lexically_relative(machine.root().folder()).generic_string());
}

} // namespace

// The simulated drives as Windows sees its files: case-insensitive names, UNC
// shares, and the folders that a user without elevation may not write into.
class SimFilesTest : public QObject {
    Q_OBJECT

private slots:
    void eachComponentIsFoundWhateverItsCase_data() {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("read");
        QTest::newRow("install folder")
            << QStringLiteral("C:\\Program Files (x86)\\Talvora\\talvora-api\\appsettings.json")
            << QStringLiteral("c:\\PROGRAM FILES (X86)\\talvora\\TALVORA-API\\AppSettings.JSON");
        // The é is identical in both spellings; only the letters around it change case.
        QTest::newRow("accented name")
            << QStringLiteral("D:\\Sage\\Société.gcm") << QStringLiteral("d:\\SAGE\\Société.GCM");
        // Windows drops dots and spaces at the end of a component, so "data. " has to find Data
        // and "notes.txt." has to find notes.txt.
        QTest::newRow("trailing dots and spaces")
            << QStringLiteral("C:\\Data\\notes.txt") << QStringLiteral("C:\\data. \\notes.txt.");
    }

    void eachComponentIsFoundWhateverItsCase() {
        QFETCH(QString, written);
        QFETCH(QString, read);
        test_support::TestMachine machine;
        machine.writeFile(written, "contenu");

        // Equal host paths show that the second spelling finds the existing entry and does not
        // name a new file beside it.
        QCOMPARE(relativeHost(machine, read), relativeHost(machine, written));
        QCOMPARE(machine.readFile(read), QByteArray("contenu"));
    }

    void aNewEntryKeepsTheCaseItIsGiven() {
        test_support::TestMachine machine;
        machine.makeFolder(QStringLiteral("C:\\Talvora"));
        // C:\Talvora exists, so TALVORA resolves to the spelling on disk; Nouveau.txt does not, so
        // it keeps the spelling of the request. A file created through this path gets that name.
        QCOMPARE(relativeHost(machine, QStringLiteral("c:\\TALVORA\\Nouveau.txt")),
                 QStringLiteral("drives/c/Talvora/Nouveau.txt"));
    }

    void uncPathsMapOntoTheirShare() {
        test_support::TestMachine machine;
        const sim::SimPaths paths(machine.root());
        const QString file = QStringLiteral("\\\\Serveur\\Partage\\Sage\\Société.gcm");
        machine.writeFile(file, "société");

        // Server and share are lowered to give one fixed host folder, while the folders and files
        // below keep their own case.
        QCOMPARE(relativeHost(machine, file),
                 QStringLiteral("unc/serveur/partage/Sage/Société.gcm"));
        // Forward slashes and another case lead to the same file.
        QCOMPARE(machine.readFile(QStringLiteral("//SERVEUR/partage/sage/Société.gcm")),
                 QByteArray("société"));
        // The way back cannot restore the case of server and share, since toHost lowered them; the
        // rest of the path survives the round trip.
        QCOMPARE(QString::fromStdString(paths.fromHost(paths.toHost(file.toStdString()))),
                 QStringLiteral("\\\\serveur\\partage\\Sage\\Société.gcm"));
        // ".." stops at the share: both steps up are absorbed there and "etc" lands inside it.
        // Without that limit a path could leave the simulated share on the host.
        QCOMPARE(relativeHost(machine, QStringLiteral("\\\\serveur\\partage\\..\\..\\etc")),
                 QStringLiteral("unc/serveur/partage/etc"));
        // A server name alone denotes no folder, so there is nothing to map it to.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, paths.toHost("\\\\serveur"));
    }

    void writesUnderProtectedFoldersNeedElevation_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("refusedToAStandardUser");
        QTest::newRow("Program Files (x86)")
            << QStringLiteral("C:\\Program Files (x86)\\talvora\\talvora-api\\version.txt") << true;
        QTest::newRow("Program Files, other case")
            << QStringLiteral("c:\\PROGRAM FILES\\Talvora\\a.txt") << true;
        QTest::newRow("Windows") << QStringLiteral("C:\\Windows\\System32\\drivers\\etc\\hosts")
                                 << true;
        QTest::newRow("the user's folder")
            << QStringLiteral("C:\\Users\\technicien\\AppData\\Local\\Temp\\a.txt") << false;
        // The protection depends on the drive as well as the name: Program Files is guarded on C:
        // and an ordinary folder on D:.
        QTest::newRow("another drive") << QStringLiteral("D:\\Program Files\\a.txt") << false;
    }

    void writesUnderProtectedFoldersNeedElevation() {
        QFETCH(QString, file);
        QFETCH(bool, refusedToAStandardUser);
        test_support::TestMachine machine;
        // Written before elevation is dropped, so that the file and its parent folder exist and
        // the only possible obstacle is the access right.
        machine.writeFile(file, "avant");
        machine.setAdministrator(false);
        const sim::SimPaths paths(machine.root());
        const auto host = paths.toHost(file.toStdString());

        // Stays empty only if both calls in the block succeed, so the later comparison with an
        // empty text covers the folder creation as well as the write.
        QString failure;
        try {
            paths.writeFileAtomically(host, "après");
            paths.createDirectories(host.parent_path() / "nouveau");
        } catch (const std::runtime_error& error) {
            failure = QString::fromUtf8(error.what());
        }

        if (refusedToAStandardUser) {
            QVERIFY2(failure.contains(QStringLiteral("(code 5)")), qPrintable(failure));
            // A refused write must leave the old content whole, neither truncated nor half
            // replaced.
            QCOMPARE(machine.readFile(file), QByteArray("avant"));
            QVERIFY(!std::filesystem::exists(host.parent_path() / "nouveau"));
        } else {
            QCOMPARE(failure, QString());
            QCOMPARE(machine.readFile(file), QByteArray("après"));
        }
        // The same paths object, built while the user was not elevated, now succeeds: elevation is
        // looked up at the time of the write.
        machine.setAdministrator(true);
        paths.writeFileAtomically(host, "admin");
        QCOMPARE(machine.readFile(file), QByteArray("admin"));
    }

    // Without elevation the start cannot rewrite appsettings.json: the user reads
    // why in French, and neither the file nor the saved configuration is lost.
    void aStartWithoutElevationLosesNothing() {
        test_support::TestMachine machine;
        const QString settings =
            WindowsServiceManager::defaultInstallPath + QStringLiteral("\\appsettings.json");
        machine.writeFile(
            WindowsServiceManager::defaultInstallPath + QStringLiteral("\\Quorvel.exe"), "exe");
        machine.registerService(WindowsServiceManager::serviceName,
                                QLatin1Char('"') + WindowsServiceManager::defaultInstallPath +
                                    QStringLiteral("\\Quorvel.exe\""));
        AppConfig config;
        // 8443 deliberately differs from the 8080 in appsettings.json, so the start has something
        // to rewrite, and the two values can be told apart afterwards.
        config.quorvelHttpPort = 8443;
        // Saved while still elevated; dropping the rights comes last in the preparation.
        runTask(ConfigService::saveConfig(config));
        machine.writeFile(settings, R"({"Service": {"portHttp": 8080}})");
        machine.setAdministrator(false);

        const ServiceResult result = runTask(WindowsServiceManager::startService());

        QVERIFY(!result.succeeded);
        QVERIFY2(result.message.contains(QStringLiteral("appsettings.json")),
                 qPrintable(result.message));
        QVERIFY2(result.message.contains(QStringLiteral("(code 5)")), qPrintable(result.message));
        QVERIFY2(result.message.contains(QStringLiteral("administrateur")),
                 qPrintable(result.message));
        // Compared byte for byte, so even a rewrite with the same values in another layout would
        // be noticed.
        QCOMPARE(machine.readFile(settings), QByteArray(R"({"Service": {"portHttp": 8080}})"));
        // The failed start must not take the 8080 of the file back into the saved configuration.
        QCOMPARE(runTask(ConfigService::getAppConfigData()).quorvelHttpPort,
                 std::optional<qint64>(8443));
    }
};

QTEST_GUILESS_MAIN(SimFilesTest)
#include "sim_files_test.moc"
