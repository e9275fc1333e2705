#include "platform/sim/sim_backends.h"
#include "platform/sim/sim_scm.h"
#include "platform/sim/sim_service_channel.h"
#include "services/windows_service.h"
#include "stand_in_service.h"
#include "support/run_task.h"
#include "support/test_machine.h"

#include <QTest>
#include <csignal>

using namespace platform;
using namespace std::chrono_literals;
using test_support::runTask;

namespace {

const QString executable =
    WindowsServiceManager::defaultInstallPath + QStringLiteral("\\Quorvel.exe");
const std::u16string name = u"TalvoraQuorvel";

// Reads the run state directly from the machine, without the manager or its fake clock;
// dashboardText() is the view through both.
std::uint32_t stateOf(const test_support::TestMachine& machine) {
    return sim::readServiceRunState(machine.root(), "TalvoraQuorvel").state;
}

pid_t pidOf(const test_support::TestMachine& machine) {
    return sim::readServiceRunState(machine.root(), "TalvoraQuorvel").pid;
}

// Registered with the installation's recovery actions: restart after 5, 10, then 30 s.
void registerWithRecovery(const test_support::TestMachine& machine) {
    placeStandInService(machine, executable, nlohmann::json::object());
    machine.registerService(QStringLiteral("TalvoraQuorvel"),
                            QLatin1Char('"') + executable + QLatin1Char('"'));
    // A temporary SCM is enough: what it stores stays with the machine and is found by the SCM
    // objects created later.
    sim::SimScm scm(machine.root());
    ScopedScHandle manager(scm, scm.openScManager(scm_access::ManagerConnect));
    ScopedScHandle service(
        scm, scm.openService(manager.get(), name.c_str(), scm_access::ServiceAllAccess));
    // The array has to live until the call below returns, since the record only points to it, and
    // the 3 in the record must match its length.
    ScActionRecord actions[] = {
        {ScActionRestart, 5000}, {ScActionRestart, 10000}, {ScActionRestart, 30000}};
    const FailureActionsRecord failure{86400, nullptr, nullptr, 3, actions};
    if (!scm.changeServiceConfig2(service.get(), service_config2::FailureActions, &failure)) {
        // A throw ends the whole test, whereas a failing QVERIFY would only leave this helper.
        throw std::runtime_error("failure actions refused");
    }
}

void startWithRealTime(const test_support::TestMachine& machine) {
    // Built without a clock argument, so it runs on real time. The handles close on return and the
    // service carries on, as it is a process of its own.
    sim::SimScm scm(machine.root());
    ScopedScHandle manager(scm, scm.openScManager(scm_access::ManagerConnect));
    ScopedScHandle service(scm,
                           scm.openService(manager.get(), name.c_str(), scm_access::ServiceStart));
    QVERIFY(scm.startService(service.get()));
}

// The manager's SCM, on the simulated machine with the test's time.
class ScmOnFakeTime {
public:
    // The clock is shared: the SimScm keeps one reference and the test advances the other. Only
    // the SCM of the backends is exchanged, and it must be in place before install() takes the
    // set.
    explicit ScmOnFakeTime(const test_support::TestMachine& machine)
        : clock(std::make_shared<FakeScmClock>()) {
        Backends backends = sim::makeBackends(machine.root());
        backends.scm = std::make_unique<sim::SimScm>(machine.root(), clock);
        previous_ = install(std::move(backends));
    }
    // Puts back the set that install() returned. The tests declare this object after the machine,
    // so it is undone while the machine still exists.
    ~ScmOnFakeTime() { install(std::move(previous_)); }

    std::shared_ptr<FakeScmClock> clock;

private:
    Backends previous_;
};

QString dashboardText() {
    return runTask(WindowsServiceManager::getServiceStatus()).statusText;
}

} // namespace

// A service whose process ends without reporting stopped is restarted by its
// recovery actions, as the dashboard then shows.
class SimScmRecoveryTest : public QObject {
    Q_OBJECT

private:
    // Kills the running service and checks that it comes back after `delay`, not before.
    void crashAndExpectRestartAfter(const test_support::TestMachine& machine, ScmOnFakeTime& scm,
                                    std::chrono::milliseconds delay) {
        // Remembered before the kill, both to watch that process end and to recognise its
        // successor by a different pid.
        const pid_t crashed = pidOf(machine);
        QVERIFY(crashed > 0);
        ::kill(crashed, SIGKILL);
        // The death of the process takes real time; the fake clock stands still meanwhile, so none
        // of the delay is used up.
        QTRY_VERIFY_WITH_TIMEOUT(!sim::processAlive(crashed), 10000);

        QCOMPARE(dashboardText(), QStringLiteral("Arrêté"));
        // For a delay of 5 s the clock moves 4 s, where the service must still be down, and then 1
        // s more, where the restart is due.
        scm.clock->advance(delay - 1s);
        QCOMPARE(dashboardText(), QStringLiteral("Arrêté"));
        scm.clock->advance(1s);
        // Not compared with "En cours", because the new process may still be starting; the wait
        // below lets it get there.
        QVERIFY(dashboardText() != QStringLiteral("Arrêté"));
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(machine), service_state::Running, 20000);
        QVERIFY(pidOf(machine) != crashed);
        QCOMPARE(dashboardText(), QStringLiteral("En cours"));
    }

private slots:
    void restartsAfter5Then10Then30Seconds() {
        test_support::TestMachine machine;
        registerWithRecovery(machine);
        startWithRealTime(machine);
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(machine), service_state::Running, 20000);
        // Installed only once the service runs, as the start itself went through real time.
        ScmOnFakeTime scm(machine);

        // There are three actions but four crashes: once the list is used up, the last action
        // repeats, hence the second 30 s.
        for (const auto delay : {5s, 10s, 30s, 30s}) {
            crashAndExpectRestartAfter(machine, scm, delay);
            // A failed check in the helper returns only from the helper, so the loop must ask
            // before it crashes the service again.
            if (QTest::currentTestFailed()) {
                return;
            }
        }
        // A day without failure: the count starts again.
        scm.clock->advance(24h + 1s);
        crashAndExpectRestartAfter(machine, scm, 5s);
    }

    void aServiceThatReportsStoppedIsNotRestarted() {
        test_support::TestMachine machine;
        registerWithRecovery(machine);
        startWithRealTime(machine);
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(machine), service_state::Running, 20000);
        ScmOnFakeTime scm(machine);

        // The stop is sent through a second SCM on real time, with a handle that carries just the
        // stop right.
        sim::SimScm realTime(machine.root());
        ScopedScHandle manager(realTime, realTime.openScManager(scm_access::ManagerConnect));
        ScopedScHandle service(
            realTime, realTime.openService(manager.get(), name.c_str(), scm_access::ServiceStop));
        ServiceStatusRecord status;
        QVERIFY(realTime.controlService(service.get(), service_control::Stop, &status));
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(machine), service_state::Stopped, 20000);
        // Twice the longest delay, so a restart scheduled by mistake would be due by now.
        scm.clock->advance(60s);

        QCOMPARE(dashboardText(), QStringLiteral("Arrêté"));
        QCOMPARE(stateOf(machine), service_state::Stopped);
    }
};

QTEST_GUILESS_MAIN(SimScmRecoveryTest)
#include "sim_scm_recovery_test.moc"
