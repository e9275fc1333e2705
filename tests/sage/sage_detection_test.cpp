/*
 * Checks how WindowsProgram finds the Sage programs of a machine and which major versions it draws
 * from them. One group of tests fills a simulated uninstall registry and reads it through
 * getSagePrograms, which runs a PowerShell script. Another gives ready-made lists to the functions
 * that derive the versions, with no registry involved. The last writes the dependency manifest of
 * the installed API and reads the Objets build from it. Throughout, an absent version is an empty
 * optional, while damaged input must fail.
 */
#include "platform/app_error.h"
#include "services/windows_program.h"
#include "services/windows_service.h"
#include "support/run_task.h"
#include "support/test_machine.h"
#include "uninstall_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <memory>

using test_support::runTask;
using test_support::TestMachine;
using Json = nlohmann::json;

// Qt Test carries the columns of a data table as QVariant, so these types must be declared to the
// meta-type system before addColumn and QFETCH use them.
Q_DECLARE_METATYPE(QList<SageInstallDto>)
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// Both values are optional because an absent one differs from an empty text, and the tables below
// use both.
SageInstallDto program(std::optional<QString> name, std::optional<QString> version) {
    return {std::move(name), std::move(version)};
}

// Where the manifest is looked for when no service is registered, as in the tests that write to
// it.
const QString manifestPath =
    WindowsServiceManager::defaultInstallPath + WindowsProgram::depsManifestSuffix;

} // namespace

class SageDetectionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestMachine> machine_;

    // Made anew at each call over the same machine, whose folder holds the entries, so successive
    // calls add to one registry.
    sim::UninstallRegistry registry() const { return sim::UninstallRegistry(machine_->root()); }

private slots:
    void init() { machine_ = std::make_unique<TestMachine>(); }
    void cleanup() { machine_.reset(); }

    void listsTheSageProgramsOfBothRegistryViews() {
        registry().set(
            sim::RegistryView::Native, "{B-GESCOM}",
            {{"DisplayName", "Sage 100cloud Gestion Commerciale"}, {"DisplayVersion", "11.00"}});
        // Left out of the result because its name has no Sage in it; the next entry is left out
        // because it has no name at all.
        registry().set(sim::RegistryView::Native, "{A-OFFICE}",
                       {{"DisplayName", "Microsoft Office"}, {"DisplayVersion", "16.0"}});
        registry().set(sim::RegistryView::Native, "{C-NONAME}", {{"DisplayVersion", "1.0"}});
        registry().set(
            sim::RegistryView::Wow6432, "{A-OBJETS}",
            {{"DisplayName", "SAGE 100 Objets Metiers 11.00"}, {"DisplayVersion", "11.00"}});
        // The quotes, the angle brackets, the ampersand and the accent must all survive the trip
        // through PowerShell's output. The missing version must come back as no value.
        registry().set(sim::RegistryView::Wow6432, "{B-COMPTA}",
                       {{"DisplayName", "Sage 100 Comptabilité \"i7\" <Entreprise> & Co"}});

        const QList<SageInstallDto> programs = runTask(WindowsProgram::getSagePrograms());

        // The native view comes first, then the 32-bit one: {B-GESCOM} stands before {A-OBJETS},
        // so the order is not that of the keys alone. SAGE in capitals is accepted too.
        const QList<SageInstallDto> expected{
            program(QStringLiteral("Sage 100cloud Gestion Commerciale"), QStringLiteral("11.00")),
            program(QStringLiteral("SAGE 100 Objets Metiers 11.00"), QStringLiteral("11.00")),
            program(QStringLiteral("Sage 100 Comptabilité \"i7\" <Entreprise> & Co"), std::nullopt),
        };
        QCOMPARE(programs, expected);
    }

    void takesASingleObjectAsAListOfOne() {
        registry().set(
            sim::RegistryView::Wow6432, "{GESCOM}",
            {{"DisplayName", "Sage 100 Gestion Commerciale"}, {"DisplayVersion", "10.0"}});
        // With one match the listing can be a lone object instead of an array, and the caller must
        // still get a list.
        const QList<SageInstallDto> programs = runTask(WindowsProgram::getSagePrograms());
        QCOMPARE(programs,
                 QList<SageInstallDto>{program(QStringLiteral("Sage 100 Gestion Commerciale"),
                                               QStringLiteral("10.0"))});
    }

    void findsNothingOnAMachineWithoutSage() {
        registry().set(sim::RegistryView::Native, "{OFFICE}",
                       {{"DisplayName", "Microsoft Office"}});
        const QList<SageInstallDto> programs = runTask(WindowsProgram::getSagePrograms());
        QVERIFY(programs.isEmpty());
        QVERIFY(WindowsProgram::getSageMajorVersions(programs).isEmpty());
        QCOMPARE(WindowsProgram::getObjetsMetiersMajorVersion(programs), std::nullopt);
    }

    void runsTheListingScriptThroughPowerShell() {
        runTask(WindowsProgram::getSagePrograms());
        const Json call = machine_->journal().back();
        QCOMPARE(call["program"].get<std::string>(), std::string("powershell"));
        // The whole script is a single argument after -Command. The comparison covers the order
        // and the number of arguments.
        const Json expected = {"-NoProfile", "-ExecutionPolicy", "Bypass", "-Command",
                               WindowsProgram::uninstallListingScript.toStdString()};
        QVERIFY(call["arguments"] == expected);
    }

    void failsWithPowerShellsErrorText() {
        QFile registryFile(QString::fromStdString(
            (machine_->root().folder() / "registry" / "uninstall.json").string()));
        // No entry was set on this machine, so the registry folder may not exist yet.
        QDir().mkpath(QFileInfo(registryFile).absolutePath());
        QVERIFY(registryFile.open(QIODevice::WriteOnly));
        registryFile.write("{ damaged");
        // Closing writes out the buffered text before the listing reads the file.
        registryFile.close();
        const QString failure = test_support::failureOf(WindowsProgram::getSagePrograms());
        // Only the start is compared: it shows that PowerShell's own error text reaches the
        // caller.
        QVERIFY2(failure.startsWith(QStringLiteral("Exception: Get-ItemProperty : ")),
                 qPrintable(failure));
    }

    void refusesAVersionThatIsNotText() {
        // The version is the number 11, not the text "11". It must cause a failure and not be
        // converted in silence.
        registry().set(sim::RegistryView::Native, "{GESCOM}",
                       {{"DisplayName", "Sage 100 Gestion Commerciale"}, {"DisplayVersion", 11}});
        QVERIFY(!test_support::failureOf(WindowsProgram::getSagePrograms()).isEmpty());
    }

    void derivesTheMajorVersions_data() {
        QTest::addColumn<QList<SageInstallDto>>("programs");
        QTest::addColumn<QList<int>>("sageMajors");
        QTest::addColumn<std::optional<int>>("objetsMetiersMajor");

        QTest::newRow("one line with its Objets Métiers")
            << QList<SageInstallDto>{program(QStringLiteral("Sage 100 Gestion Commerciale"),
                                             QStringLiteral("11.00")),
                                     program(QStringLiteral("Sage 100 Comptabilité"),
                                             QStringLiteral("11.0.1.2")),
                                     program(QStringLiteral("Sage 100 Objets Metiers 11.00"),
                                             QStringLiteral("11.00"))}
            << QList<int>{11} << std::optional<int>(11);
        QTest::newRow("two lines, ascending")
            << QList<SageInstallDto>{program(QStringLiteral("Sage 100 Comptabilité"),
                                             QStringLiteral("11.0")),
                                     program(QStringLiteral("Sage 100 Gestion Commerciale"),
                                             QStringLiteral("10.0"))}
            << QList<int>{10, 11} << std::optional<int>();
        // V11.0, an empty text and a missing version give nothing and cause no failure. The entry
        // without a name still counts: its 9.50 gives 9.
        QTest::newRow("unreadable versions left out")
            << QList<SageInstallDto>{program(QStringLiteral("Sage 100 Paie"),
                                             QStringLiteral("V11.0")),
                                     program(QStringLiteral("Sage 100 Immobilisations"),
                                             QStringLiteral("")),
                                     program(QStringLiteral("Sage 100 Trésorerie"), std::nullopt),
                                     program(std::nullopt, QStringLiteral("9.50"))}
            << QList<int>{9} << std::optional<int>();
        // With the accent, the name is not recognised as Objets Metiers, so its 12 goes among the
        // Sage versions and the other result stays empty.
        QTest::newRow("accented Métiers is a Sage program")
            << QList<SageInstallDto>{program(QStringLiteral("Sage 100 Objets Métiers"),
                                             QStringLiteral("12.0"))}
            << QList<int>{12} << std::optional<int>();
        // The first match decides: its version is empty, so the 10.10 of the second is not used
        // instead. Neither counts as a Sage version, as entries named Objets Metiers are kept out
        // of that list.
        QTest::newRow("first Objets Metiers without a version")
            << QList<SageInstallDto>{program(QStringLiteral("Sage 100 Objets Metiers"),
                                             QStringLiteral("")),
                                     program(QStringLiteral("Sage 100 Objets Metiers 10"),
                                             QStringLiteral("10.10"))}
            << QList<int>{} << std::optional<int>();
        // The name is matched whatever its case, and a version without a point is read whole: "9"
        // gives 9.
        QTest::newRow("Objets Metiers with a version without a point")
            << QList<SageInstallDto>{program(QStringLiteral("Sage 100 objets metiers"),
                                             QStringLiteral("9"))}
            << QList<int>{} << std::optional<int>(9);
    }

    void derivesTheMajorVersions() {
        QFETCH(QList<SageInstallDto>, programs);
        QFETCH(QList<int>, sageMajors);
        QFETCH(std::optional<int>, objetsMetiersMajor);
        QCOMPARE(WindowsProgram::getSageMajorVersions(programs), sageMajors);
        QCOMPARE(WindowsProgram::getObjetsMetiersMajorVersion(programs), objetsMetiersMajor);
    }

    void readsTheObjetsBuildOfTheInstalledApi_data() {
        QTest::addColumn<QByteArray>("manifest"); // empty: no manifest
        QTest::addColumn<std::optional<int>>("major");
        // Two builds of Objets100cLib are listed and 11 is expected, the number before the first
        // point of 11.0.0.
        QTest::newRow("among other libraries")
            << QByteArray("{\"runtimeTarget\": {}, \"libraries\": {\"Quorvel/1.4.0\": {}, "
                          "\"Microsoft.Data.SqlClient/5.2.0\": {}, \"Objets100cLib/11.0.0\": {}, "
                          "\"Objets100cLib/10.0.0\": {}}}")
            << std::optional<int>(11);
        QTest::newRow("no manifest") << QByteArray() << std::optional<int>();
        QTest::newRow("no Objets library")
            << QByteArray("{\"libraries\": {\"Quorvel/1.4.0\": {}}}") << std::optional<int>();
        // Valid JSON with an unexpected shape inside gives no version, and so does a version that
        // is not a number. Neither is a failure.
        QTest::newRow("libraries not an object")
            << QByteArray("{\"libraries\": [\"Objets100cLib/11.0.0\"]}") << std::optional<int>();
        QTest::newRow("version not a number")
            << QByteArray("{\"libraries\": {\"Objets100cLib/x.0\": {}}}") << std::optional<int>();
    }

    void readsTheObjetsBuildOfTheInstalledApi() {
        QFETCH(QByteArray, manifest);
        QFETCH(std::optional<int>, major);
        if (!manifest.isEmpty()) {
            machine_->writeFile(manifestPath, manifest);
        }
        QCOMPARE(runTask(WindowsProgram::getSageMajorVersionInApi()), major);
    }

    void readsTheManifestBesideTheRegisteredService() {
        // The registered command line is in quotes, which must be removed before its folder is
        // used. The manifest is then looked for there, as nothing is written at the default place.
        machine_->registerService(WindowsServiceManager::serviceName,
                                  QStringLiteral("\"D:\\Apps\\api\\Quorvel.exe\""));
        machine_->writeFile(QStringLiteral("D:\\Apps\\api\\Quorvel.deps.json"),
                            "{\"libraries\": {\"Objets100cLib/10.0.0\": {}}}");
        QCOMPARE(runTask(WindowsProgram::getSageMajorVersionInApi()), std::optional<int>(10));
    }

    // Here the document itself is at fault, cut short or not an object at the top. That must fail,
    // so that a damaged manifest is not mistaken for an API without Objets.
    void failsOnAManifestThatIsNotAnObject_data() {
        QTest::addColumn<QByteArray>("manifest");
        QTest::newRow("not JSON") << QByteArray("{\"libraries\": ");
        QTest::newRow("an array") << QByteArray("[]");
    }

    void failsOnAManifestThatIsNotAnObject() {
        QFETCH(QByteArray, manifest);
        machine_->writeFile(manifestPath, manifest);
        QVERIFY(!test_support::failureOf(WindowsProgram::getSageMajorVersionInApi()).isEmpty());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The include that follows brings
// in the meta-object code, which a Q_OBJECT class defined in a .cpp file requires.
QTEST_GUILESS_MAIN(SageDetectionTest)
#include "sage_detection_test.moc"
