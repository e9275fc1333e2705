/*
 * Checks how WindowsServiceManager registers the API as a Windows service, and what it leaves
 * behind when a step fails. Successful installations are read back from the simulated machine's
 * service record and from its journal of programs run, while a fake SCM takes over where a refusal
 * has to be forced. Together the tests fix the order of the steps: look for an existing
 * registration, check the install folder, create the working folders, check the executable, create
 * the service. Failures before creation end the installation, whereas refused service settings or
 * folder rights do not.
 */
#include "platform/sim/sim_programs.h"
#include "platform/sim/sim_scm.h"
#include "services/windows_service.h"
#include "support/fake_scm.h"
#include "support/run_task.h"
#include "support/test_machine.h"

#include <QTemporaryDir>
#include <QTest>

using namespace platform;
using test_support::runTask;

namespace {

const QString installFolder = WindowsServiceManager::defaultInstallPath;
const QString executable = installFolder + QStringLiteral("\\Quorvel.exe");
// Appended to failures reported by the SCM. It starts with a line break because it follows a
// complete message; the folder error carries its own wording of the advice.
const QString runAsAdministrator =
    QStringLiteral("\nExécutez cette application avec des privilèges administrateur.");

// The content is not a program and need not be: installation only requires the file to exist.
// Writing it also brings the install folder into being.
void putApiFiles(const test_support::TestMachine& machine) {
    machine.writeFile(executable, "binary");
}

// Keeps the order of the journal, so a comparison also checks which folder and which account came
// first.
std::vector<std::vector<std::string>> icaclsRuns(const test_support::TestMachine& machine) {
    std::vector<std::vector<std::string>> runs;
    for (const auto& entry : machine.journal()) {
        if (entry.at("program") == "icacls") {
            runs.push_back(entry.at("arguments").get<std::vector<std::string>>());
        }
    }
    return runs;
}

} // namespace

class ServiceInstallTest : public QObject {
    Q_OBJECT

private slots:
    void registersTheServiceWithItsSettingsAndFolderRights() {
        test_support::TestMachine machine;
        putApiFiles(machine);

        const ServiceResult result = runTask(WindowsServiceManager::installService());

        QCOMPARE(result.message,
                 QStringLiteral("Service installé (compte LocalSystem) démarrage manuel"));
        QVERIFY(result.succeeded);
        const auto record = sim::readServiceRecord(machine.root(), "TalvoraQuorvel");
        QVERIFY(record);
        // The quotes belong to the registered value. The path contains spaces, and without quotes
        // Windows could take "C:\Program" as the program and the rest as arguments.
        QCOMPARE(record->at("binaryPathName").get<std::string>(),
                 std::string("\"C:\\Program Files (x86)\\talvora\\talvora-api\\Quorvel.exe\""));
        QCOMPARE(record->at("displayName").get<std::string>(),
                 std::string("Talvora Quorvel Service"));
        QCOMPARE(record->at("serviceType").get<int>(), 16);
        // The numeric form of the "démarrage manuel" announced in the message.
        QCOMPARE(record->at("startType").get<int>(), 3);
        QCOMPARE(record->at("errorControl").get<int>(), 1);
        QCOMPARE(record->at("serviceStartName").get<std::string>(), std::string("LocalSystem"));
        QCOMPARE(record->at("description").get<std::string>(),
                 WindowsServiceManager::description.toStdString());
        QCOMPARE(record->at("delayedAutoStart").get<bool>(), true);
        // The reset period is in seconds and the delays in milliseconds: Windows restarts the
        // service after 5, 10 and then 30 seconds, and forgets the failures counted after 86400
        // seconds, one day, without a new one.
        const nlohmann::json expectedActions = {{"resetPeriod", 86400},
                                                {"rebootMessage", nullptr},
                                                {"command", nullptr},
                                                {"actions",
                                                 {{{"type", 1}, {"delay", 5000}},
                                                  {{"type", 1}, {"delay", 10000}},
                                                  {{"type", 1}, {"delay", 30000}}}}};
        // Compared as a whole, so an extra or missing key fails as well; the dump shows what was
        // actually recorded.
        QVERIFY2(record->at("failureActions") == expectedActions,
                 record->at("failureActions").dump().c_str());
        QVERIFY(machine.exists(installFolder + QStringLiteral("\\logs")));
        QVERIFY(machine.exists(installFolder + QStringLiteral("\\data")));
        const std::string logs = (installFolder + QStringLiteral("\\logs")).toStdString();
        const std::string data = (installFolder + QStringLiteral("\\data")).toStdString();
        const std::vector<std::vector<std::string>> expectedRuns = {
            {logs, "/grant", "SYSTEM:(OI)(CI)F", "/T", "/Q"},
            {logs, "/grant", "Administrators:(OI)(CI)F", "/T", "/Q"},
            {data, "/grant", "SYSTEM:(OI)(CI)F", "/T", "/Q"},
            {data, "/grant", "Administrators:(OI)(CI)F", "/T", "/Q"}};
        QCOMPARE(icaclsRuns(machine), expectedRuns);
        // All the waiting in an ordinary installation, on the simulated clock. The leftover
        // registration test below builds on this figure.
        QCOMPARE(machine.clock().elapsed(), std::chrono::milliseconds(3000));
        // The quoted registration reads back as the same install folder.
        QCOMPARE(runTask(WindowsServiceManager::getInstallPathApi()), installFolder);
        // Installing does not start the service; that stays a separate operation.
        QCOMPARE(runTask(WindowsServiceManager::getServiceStatus()).statusText,
                 QStringLiteral("Arrêté"));
    }

    void aRegisteredServiceIsLeftAlone() {
        test_support::TestMachine machine;
        putApiFiles(machine);
        // The existing registration points to another folder on purpose: its name alone must stop
        // the installation, even though the files in the default folder are complete.
        machine.registerService(QStringLiteral("TalvoraQuorvel"),
                                QStringLiteral("\"D:\\Other\\Quorvel.exe\""));

        const ServiceResult result = runTask(WindowsServiceManager::installService());

        QCOMPARE(result.message, QStringLiteral("Le service TalvoraQuorvel existe déjà"));
        QVERIFY(!result.succeeded);
        // No program run and no folder created: the registration is looked up before anything on
        // the machine is changed.
        QVERIFY(machine.journal().empty());
        QVERIFY(!machine.exists(installFolder + QStringLiteral("\\logs")));
    }

    void aMissingInstallFolderMeansTheApiWasNotDownloaded() {
        test_support::TestMachine machine;
        const ServiceResult result = runTask(WindowsServiceManager::installService());
        QCOMPARE(result.message, QStringLiteral("L'api n'a pas été téléchargé"));
        QVERIFY(!result.succeeded);
    }

    void theWorkingFoldersComeBeforeTheExecutableCheck() {
        test_support::TestMachine machine;
        // The folder exists but is empty, which gets past the "not downloaded" check and fails on
        // the executable instead.
        machine.makeFolder(installFolder);

        const ServiceResult result = runTask(WindowsServiceManager::installService());

        QCOMPARE(result.message, QStringLiteral("L'exécutable n'existe pas: ") + executable);
        QVERIFY(!result.succeeded);
        // The working folders were created before the failure and are not removed afterwards. A
        // later attempt has to cope with finding them there.
        QVERIFY(machine.exists(installFolder + QStringLiteral("\\logs")));
        QVERIFY(machine.exists(installFolder + QStringLiteral("\\data")));
        QVERIFY(!sim::readServiceRecord(machine.root(), "TalvoraQuorvel"));
    }

    void aStandardUserIsToldToRunAsAdministrator() {
        test_support::TestMachine machine;
        putApiFiles(machine);
        // With both folders already present there is nothing to create, so the lack of rights
        // first shows at the SCM. The next test leaves them out and fails one step earlier.
        machine.makeFolder(installFolder + QStringLiteral("\\logs"));
        machine.makeFolder(installFolder + QStringLiteral("\\data"));
        // Withdrawn last, because the preparation above writes under Program Files.
        machine.setAdministrator(false);

        const ServiceResult result = runTask(WindowsServiceManager::installService());

        QCOMPARE(result.message,
                 QStringLiteral("Impossible d'ouvrir le SCM (code 5)") + runAsAdministrator);
        QVERIFY(!result.succeeded);
        QVERIFY(!sim::readServiceRecord(machine.root(), "TalvoraQuorvel"));
    }

    // As under UAC: without elevation the working folders cannot be created
    // under Program Files, which the user is told before the SCM is asked.
    void aStandardUserCannotCreateTheWorkingFolders() {
        test_support::TestMachine machine;
        putApiFiles(machine);
        machine.setAdministrator(false);

        const ServiceResult result = runTask(WindowsServiceManager::installService());

        // The failure arises as an exception while creating logs, the first of the two folders, so
        // the message has the exception prefix and names the folder; the separate administrator
        // line is not added.
        QCOMPARE(
            result.message,
            QStringLiteral("Exception lors de l'installation: Impossible de créer le dossier ") +
                installFolder +
                QStringLiteral("\\logs (code 5) : accès refusé, exécutez cette application avec "
                               "des privilèges administrateur."));
        QVERIFY(!result.succeeded);
        QVERIFY(!machine.exists(installFolder + QStringLiteral("\\logs")));
        QVERIFY(!sim::readServiceRecord(machine.root(), "TalvoraQuorvel"));
    }

    void aRefusedCreationIsReportedWithTheAdministratorHint() {
        test_support::TestMachine machine;
        putApiFiles(machine);
        FakeScmInstalled scm(machine);
        // The lookup must find nothing, otherwise the installation would stop before reaching the
        // creation that is refused here.
        scm->registered = false;
        scm->createError = 1073;

        const ServiceResult result = runTask(WindowsServiceManager::installService());

        QCOMPARE(result.message, QStringLiteral("Échec de la création du service (code 1073)") +
                                     runAsAdministrator);
        // Earlier openings may have asked for less, so only the last one, made for the creation,
        // is checked for full access.
        QCOMPARE(scm->managerAccesses.back(), scm_access::ManagerAllAccess);
        // The error path has to release its handles too, the service's before the manager's.
        QCOMPARE(scm->openHandles(), 0);
        QCOMPARE(scm->managersClosedBeforeTheirServices, 0);
    }

    void refusedSettingsOnlyWarn() {
        test_support::TestMachine machine;
        putApiFiles(machine);
        FakeScmInstalled scm(machine);
        scm->registered = false;
        // All three settings are refused, to show that each is attempted whatever happened to the
        // one before and that none of them undoes the installation.
        scm->refusedConfigLevels = {service_config2::Description,
                                    service_config2::DelayedAutoStartInfo,
                                    service_config2::FailureActions};

        const ServiceResult result = runTask(WindowsServiceManager::installService());

        QVERIFY(result.succeeded);
        const std::vector<std::uint32_t> order = {service_config2::Description,
                                                  service_config2::DelayedAutoStartInfo,
                                                  service_config2::FailureActions};
        // The complete list in order: had the first refusal ended the sequence, only Description
        // would be here.
        QCOMPARE(scm->configLevels, order);
        QCOMPARE(scm->createdAccess, std::optional<std::uint32_t>(scm_access::ServiceAllAccess));
        QCOMPARE(scm->openHandles(), 0);
        QCOMPARE(scm->managersClosedBeforeTheirServices, 0);
    }

    void aLeftoverRegistrationIsDeletedAndWaitedFor() {
        test_support::TestMachine machine;
        putApiFiles(machine);
        FakeScmInstalled scm(machine);
        scm->registered = false;
        // The lookup reports no service, yet an old registration is still there and has to be
        // deleted before the new one can be created.
        scm->leftoverRegistration = true;

        const ServiceResult result = runTask(WindowsServiceManager::installService());

        QVERIFY(result.succeeded);
        QCOMPARE(scm->deleteCount, 1);
        // 3000 ms as in an ordinary installation, plus 2000 ms of waiting after the deletion.
        QCOMPARE(machine.clock().elapsed(), std::chrono::milliseconds(5000));
        QCOMPARE(scm->openHandles(), 0);
        QCOMPARE(scm->managersClosedBeforeTheirServices, 0);
    }

    void folderRightsThatCannotBeGrantedDoNotFailTheInstallation() {
        test_support::TestMachine machine;
        putApiFiles(machine);
        // An empty folder given as the place to find programs, so icacls cannot be run.
        QTemporaryDir noTools;
        auto previous = platform::installPrograms(
            std::make_unique<sim::SimPrograms>(machine.root(), noTools.path()));

        const ServiceResult result = runTask(WindowsServiceManager::installService());

        // Put back before the checks, since a failing one leaves the function at once and the
        // replacement would stay installed for whatever runs next.
        platform::installPrograms(std::move(previous));
        QCOMPARE(result.message,
                 QStringLiteral("Service installé (compte LocalSystem) démarrage manuel"));
        // The service stays registered although no folder rights were granted.
        QVERIFY(sim::readServiceRecord(machine.root(), "TalvoraQuorvel"));
    }
};

QTEST_GUILESS_MAIN(ServiceInstallTest)
#include "service_install_test.moc"
