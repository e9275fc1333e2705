/*
 * Runs the start and stop operations of WindowsServiceManager against a scripted service control
 * manager, so that refusals, slow transitions and missing services can be produced at will. Each
 * test creates the simulated machine, installs the fake SCM on it, sets the error codes and states
 * it should report, and only then runs the task. The checks cover the message shown to the user,
 * the number of waits on the simulated clock, the access rights requested and the handles left
 * open. The waits are counted on that clock, so a 60-poll timeout can be checked exactly.
 */
#include "services/config_service.h"
#include "services/windows_service.h"
#include "support/fake_scm.h"
#include "support/run_task.h"
#include "support/test_machine.h"

#include <QTest>
#include <nlohmann/json.hpp>

using namespace platform;
using namespace std::chrono_literals;
using test_support::runTask;

namespace {

// The file under the default install folder that a start rewrites from the stored configuration
// before it turns to the SCM.
const QString settingsFile =
    WindowsServiceManager::defaultInstallPath + QStringLiteral("\\appsettings.json");

// A failing QCOMPARE returns from this helper only, not from the test that called it, so callers
// put it last. The second counter requires service handles to be closed before the manager handle
// they were opened from.
void checkEveryHandleClosed(const FakeScm& scm) {
    QCOMPARE(scm.openHandles(), 0);
    QCOMPARE(scm.managersClosedBeforeTheirServices, 0);
}

} // namespace

class ServiceControlTest : public QObject {
    Q_OBJECT

private slots:
    // A startError of 0 means that the start call is accepted. The states are what the fake
    // reports in turn, numbered as Windows does: 1 stopped, 2 start pending, 3 stop pending, 4
    // running. The polls are waits of one second.
    void start_data() {
        QTest::addColumn<int>("startError");
        QTest::addColumn<QList<int>>("states");
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("polls");
        // Code 1056 is an error to Windows but the wanted outcome for the user, so it counts as
        // success and no state is waited for.
        QTest::newRow("already running, at once")
            << 1056 << QList<int>{4} << true << QStringLiteral("Service déjà en cours d'exécution")
            << 0;
        // Any other refusal is final: the code goes into the message and polling never begins.
        QTest::newRow("start refused")
            << 1053 << QList<int>{1} << false
            << QStringLiteral("Échec du démarrage du service (code 1053)") << 0;
        // Three states take three polls, because a wait comes before each reading: 2, 2, then 4
        // after 3000 ms.
        QTest::newRow("started after pending")
            << 0 << QList<int>{2, 2, 4} << true << QStringLiteral("Service démarré avec succès")
            << 3;
        // A stopped state after an accepted start ends the wait at the first poll instead of using
        // up all 60.
        QTest::newRow("process died during start-up")
            << 0 << QList<int>{1} << false
            << QStringLiteral("Le service n'a pas démarré correctement") << 1;
        // The single pending state has to last for the whole wait, which gives up after 60 polls,
        // or 60000 ms.
        QTest::newRow("pending longer than 60 polls")
            << 0 << QList<int>{2} << false
            << QStringLiteral("Le service n'a pas démarré correctement") << 60;
    }

    void start() {
        QFETCH(int, startError);
        QFETCH(QList<int>, states);
        QFETCH(bool, succeeded);
        QFETCH(QString, message);
        QFETCH(int, polls);
        test_support::TestMachine machine;
        FakeScmInstalled scm(machine);
        // For 0 the fake keeps its own default, so the code under test sees no forced error.
        if (startError != 0) {
            scm->startError = startError;
        }
        scm->states.assign(states.begin(), states.end());

        const ServiceResult result = runTask(WindowsServiceManager::startService());

        QCOMPARE(result.message, message);
        QCOMPARE(result.succeeded, succeeded);
        // Count and total are both checked: three polls must add up to exactly 3000 ms, which
        // rules out a wait of another length or one outside the polling loop.
        QCOMPARE(machine.clock().sleepCount(), polls);
        QCOMPARE(machine.clock().elapsed(), std::chrono::milliseconds(polls * 1000));
        // One attempt in every row, including the refused ones: a failed start is not retried.
        QCOMPARE(scm->startCount, 1);
        // The service may also be opened for other purposes, so the check looks for exactly one
        // opening with this exact mask rather than at a fixed position.
        QVERIFY(std::count(scm->serviceAccesses.begin(), scm->serviceAccesses.end(),
                           scm_access::ServiceStart | scm_access::ServiceQueryStatus) == 1);
        checkEveryHandleClosed(*scm);
    }

    void startRewritesTheSettingsEvenWhenTheServiceAlreadyRuns() {
        test_support::TestMachine machine;
        FakeScmInstalled scm(machine);
        machine.writeFile(settingsFile, "{}");
        AppConfig config;
        config.quorvelHttpPort = 8443;
        runTask(ConfigService::saveConfig(config));
        // Puts the file back to an empty object after the save, so that the port found at the end
        // can only have been written by startService.
        machine.writeFile(settingsFile, "{}");
        // Makes the start call answer "already running", the case in which skipping the rewrite
        // would be tempting.
        scm->startError = 1056;

        const ServiceResult result = runTask(WindowsServiceManager::startService());

        QVERIFY(result.succeeded);
        const auto settings = nlohmann::json::parse(machine.readFile(settingsFile).toStdString());
        QCOMPARE(settings.at("Service").at("portHttp").get<int>(), 8443);
    }

    void aSettingsFailureEndsTheStartBeforeTheScm() {
        test_support::TestMachine machine;
        FakeScmInstalled scm(machine);
        // The first slash is the third character of the line, which gives the "ligne 1, colonne 3"
        // expected in the message.
        machine.writeFile(settingsFile, "{ // not JSON\n}");

        const ServiceResult result = runTask(WindowsServiceManager::startService());

        QVERIFY(!result.succeeded);
        // Each wrapper ends with the whole text of the failure it wraps.
        QCOMPARE(
            result.message,
            QStringLiteral("Exception: Exception: Erreur lors de la mise à jour de "
                           "appsettings.json: Exception: Erreur lors de la lecture de "
                           "appsettings.json: Exception: JSON invalide à la ligne 1, colonne 3"));
        // A start with unreadable settings must not reach the service at all, otherwise it would
        // run on an outdated file.
        QCOMPARE(scm->startCount, 0);
        checkEveryHandleClosed(*scm);
    }

    void aServiceThatCannotBeOpenedForStartIsNotStarted() {
        test_support::TestMachine machine;
        FakeScmInstalled scm(machine);
        // Only openings that ask for the start right are refused, so the failure belongs to that
        // step and code 5, access denied, ends up in the message.
        scm->deniedServiceAccess = scm_access::ServiceStart;

        const ServiceResult result = runTask(WindowsServiceManager::startService());

        QCOMPARE(result.message, QStringLiteral("Impossible d'ouvrir le service (code 5)"));
        QVERIFY(!result.succeeded);
        QCOMPARE(scm->startCount, 0);
        checkEveryHandleClosed(*scm);
    }

    void aMissingServiceWithoutItsFilesIsNeitherRegisteredNorStarted() {
        test_support::TestMachine machine;
        FakeScmInstalled scm(machine);
        // With no service registered, the start turns to installation, which stops because the
        // machine holds no API files. An unset createdBinaryPath shows that no creation was
        // attempted.
        scm->registered = false;

        const ServiceResult result = runTask(WindowsServiceManager::startService());

        QCOMPARE(result.message, QStringLiteral("L'api n'a pas été téléchargé"));
        QVERIFY(!result.succeeded);
        QCOMPARE(scm->startCount, 0);
        QVERIFY(!scm->createdBinaryPath);
    }

    void stop_data() {
        QTest::addColumn<int>("managerError");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<int>("deniedAccess");
        QTest::addColumn<int>("controlError");
        QTest::addColumn<QList<int>>("states");
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("polls");
        QTest::newRow("SCM refused") << 5 << true << 0 << 0 << QList<int>{4} << false
                                     << QStringLiteral("Impossible d'ouvrir le SCM (code 5)") << 0;
        // A service that does not exist cannot be running, so stopping it succeeds without a
        // control request or a wait.
        QTest::newRow("not registered counts as stopped")
            << 0 << false << 0 << 0 << QList<int>{1} << true
            << QStringLiteral("Service déjà arrêté") << 0;
        QTest::newRow("stop right refused")
            << 0 << true << int(scm_access::ServiceStop) << 0 << QList<int>{4} << false
            << QStringLiteral("Impossible d'ouvrir le service (code 5)") << 0;
        // Code 1062 says that the service was not active: like 1056 for a start, an error that
        // already means the wanted result.
        QTest::newRow("not active") << 0 << true << 0 << 1062 << QList<int>{1} << true
                                    << QStringLiteral("Service déjà arrêté") << 0;
        // A service still starting can refuse the stop. This is a real failure, reported at once
        // with its code.
        QTest::newRow("control refused")
            << 0 << true << 0 << 1061 << QList<int>{2} << false
            << QStringLiteral("Échec de l'arrêt du service (code 1061)") << 0;
        // Stop pending, then stopped: two readings, each after its own wait.
        QTest::newRow("stopped after pending") << 0 << true << 0 << 0 << QList<int>{3, 1} << true
                                               << QStringLiteral("Service arrêté avec succès") << 2;
        QTest::newRow("stop pending longer than 60 polls")
            << 0 << true << 0 << 0 << QList<int>{3} << false
            << QStringLiteral("Le service ne s'est pas arrêté correctement") << 60;
    }

    void stop() {
        QFETCH(int, managerError);
        QFETCH(bool, registered);
        QFETCH(int, deniedAccess);
        QFETCH(int, controlError);
        QFETCH(QList<int>, states);
        QFETCH(bool, succeeded);
        QFETCH(QString, message);
        QFETCH(int, polls);
        test_support::TestMachine machine;
        FakeScmInstalled scm(machine);
        if (managerError != 0) {
            scm->managerError = managerError;
        }
        scm->registered = registered;
        // Zero denies no right, so this value can be assigned without the guard that the two error
        // codes need.
        scm->deniedServiceAccess = deniedAccess;
        if (controlError != 0) {
            scm->controlError = controlError;
        }
        scm->states.assign(states.begin(), states.end());

        const ServiceResult result = runTask(WindowsServiceManager::stopService());

        QCOMPARE(result.message, message);
        QCOMPARE(result.succeeded, succeeded);
        QCOMPARE(machine.clock().sleepCount(), polls);
        // Stopping asks the manager for no more than the right to connect. The row where the
        // manager is refused passes here too, so the fake has to record the request even when it
        // turns it down.
        QCOMPARE(scm->managerAccesses.front(), scm_access::ManagerConnect);
        // When the manager is refused no service is opened, and front() on an empty list would be
        // undefined.
        if (!scm->serviceAccesses.empty()) {
            QCOMPARE(scm->serviceAccesses.front(),
                     scm_access::ServiceStop | scm_access::ServiceQueryStatus);
        }
        checkEveryHandleClosed(*scm);
    }

    // StartServiceW and ControlService wait for the service: they run on the one
    // worker thread, never on the interface's.
    void startAndStopWaitOnTheWorkerThread() {
        test_support::TestMachine machine;
        FakeScmInstalled scm(machine);
        // The results below are ignored: a service that stays running suits the starts but not the
        // stop, and only the threads of the calls matter here.
        scm->states = {service_state::Running};

        runTask(WindowsServiceManager::startService());
        runTask(WindowsServiceManager::stopService());
        runTask(WindowsServiceManager::startService());

        // One blocking call per operation. The count also ensures that the list is not empty
        // before front() is used in the loop.
        QCOMPARE(scm->blockingCallThreads.size(), std::size_t{3});
        for (const std::thread::id thread : scm->blockingCallThreads) {
            QVERIFY(thread != std::this_thread::get_id());
            QVERIFY(thread == scm->blockingCallThreads.front());
        }
    }
};

QTEST_GUILESS_MAIN(ServiceControlTest)
#include "service_control_test.moc"
