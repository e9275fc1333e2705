#include "services/windows_service.h"
#include "support/fake_scm.h"
#include "support/run_task.h"
#include "support/test_machine.h"

#include <QTest>

using namespace platform;
using test_support::runTask;

class ServiceStatusTest : public QObject {
    Q_OBJECT

private slots:
    // The states are the Windows codes 1 to 7. Only 3 and 4 count as running: a service that is
    // stopping still has a live process, while one that is starting is not ready yet. States
    // without a text of their own show their number.
    void readsTheReportedState_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("isRunning");
        QTest::addColumn<QString>("statusText");
        QTest::newRow("stopped") << 1 << false << QStringLiteral("Arrêté");
        QTest::newRow("starting does not count as running")
            << 2 << false << QStringLiteral("Démarrage en cours...");
        QTest::newRow("stopping still counts as running")
            << 3 << true << QStringLiteral("Arrêt en cours...");
        QTest::newRow("running") << 4 << true << QStringLiteral("En cours");
        QTest::newRow("continue pending") << 5 << false << QStringLiteral("Inconnu (5)");
        QTest::newRow("pause pending") << 6 << false << QStringLiteral("Inconnu (6)");
        QTest::newRow("paused") << 7 << false << QStringLiteral("Inconnu (7)");
    }

    void readsTheReportedState() {
        QFETCH(int, state);
        QFETCH(bool, isRunning);
        QFETCH(QString, statusText);
        test_support::TestMachine machine;
        FakeScmInstalled scm(machine);
        // This single entry serves both reads below, the full status and isServiceRunning().
        scm->states = {std::uint32_t(state)};

        const ServiceStatus status = runTask(WindowsServiceManager::getServiceStatus());

        QCOMPARE(status.isRunning, isRunning);
        QCOMPARE(status.statusText, statusText);
        QCOMPARE(runTask(WindowsServiceManager::isServiceRunning()), isRunning);
        // The first openings ask for the least access that can read a status, so the status stays
        // readable for a user without elevation.
        QCOMPARE(scm->managerAccesses.front(), scm_access::ManagerConnect);
        QCOMPARE(scm->serviceAccesses.front(), scm_access::ServiceQueryStatus);
        QCOMPARE(scm->openHandles(), 0);
        QCOMPARE(scm->managersClosedBeforeTheirServices, 0);
    }

    // A 0 in an error column means that this step succeeds. Windows code 1060, an unknown service,
    // has its own text; another refusal to open gives a plain "Inconnu".
    void turnsEveryFailureIntoAStatus_data() {
        QTest::addColumn<int>("managerError");
        QTest::addColumn<int>("openError");
        QTest::addColumn<bool>("queryFails");
        QTest::addColumn<QString>("statusText");
        QTest::newRow("SCM refused") << 5 << 0 << false << QStringLiteral("Erreur SCM");
        QTest::newRow("not registered")
            << 0 << 1060 << false << QStringLiteral("Service non installé");
        QTest::newRow("service refused") << 0 << 5 << false << QStringLiteral("Inconnu");
        // Both handles open but no state is obtained, so the text shows state 0, unlike the
        // refused opening above, which has no number.
        QTest::newRow("query failed") << 0 << 0 << true << QStringLiteral("Inconnu (0)");
    }

    void turnsEveryFailureIntoAStatus() {
        QFETCH(int, managerError);
        QFETCH(int, openError);
        QFETCH(bool, queryFails);
        QFETCH(QString, statusText);
        test_support::TestMachine machine;
        FakeScmInstalled scm(machine);
        // The fake's error fields are touched only for a real code, so in the other rows they keep
        // their default.
        if (managerError != 0) {
            scm->managerError = managerError;
        }
        if (openError != 0) {
            scm->openServiceError = openError;
        }
        scm->queryFails = queryFails;

        const ServiceStatus status = runTask(WindowsServiceManager::getServiceStatus());

        QCOMPARE(status.isRunning, false);
        QCOMPARE(status.statusText, statusText);
        QCOMPARE(scm->openHandles(), 0);
        QCOMPARE(scm->managersClosedBeforeTheirServices, 0);
    }

    void aServiceNeverRegisteredOnTheMachineIsNotInstalled() {
        test_support::TestMachine machine;
        const ServiceStatus status = runTask(WindowsServiceManager::getServiceStatus());
        QCOMPARE(status.isRunning, false);
        QCOMPARE(status.statusText, QStringLiteral("Service non installé"));
    }
};

QTEST_GUILESS_MAIN(ServiceStatusTest)
#include "service_status_test.moc"
