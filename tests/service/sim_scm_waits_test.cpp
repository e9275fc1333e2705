/*
 * Runs a helper service on a simulated machine and checks when start and stop calls return, and
 * with which state or error. Each test places the program with its timings, registers it as Lent
 * and drives it through a SimScm opened on the machine's root. Where the service is to answer, the
 * SCM keeps its default clock; where no connection or answer comes, it gets a FakeScmClock, so a
 * 30-second limit passes without real waiting. Results are read back through the SCM or from the
 * run state kept under the machine's root.
 */
#include "platform/sim/sim_scm.h"
#include "platform/sim/sim_service_channel.h"
#include "stand_in_service.h"
#include "support/test_machine.h"

#include <QTest>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// The timings file is written to the folder cut from this path at its last backslash, so the
// program needs a folder of its own.
const QString executable = QStringLiteral("C:\\Services\\Lent\\Lent.exe");
const std::u16string name = u"Lent";

// The program and its timings are in place before the service is registered. The registered
// command line wraps the path in double quotes, giving "C:\Services\Lent\Lent.exe" with the quotes
// included.
void registerStandIn(const test_support::TestMachine& machine, const nlohmann::json& timings) {
    placeStandInService(machine, executable, timings);
    machine.registerService(QStringLiteral("Lent"),
                            QLatin1Char('"') + executable + QLatin1Char('"'));
}

// Reads the run state straight from the machine's root, so a test can poll it without an open
// service handle.
std::uint32_t stateOf(const test_support::TestMachine& machine) {
    return sim::readServiceRunState(machine.root(), "Lent").state;
}

} // namespace

// StartServiceW and ControlService wait for the service, as on Windows.
class SimScmWaitsTest : public QObject {
    Q_OBJECT

private slots:
    // The service connects after 300 ms, then stays start-pending for 60000 ms. Finding
    // StartPending right after the call shows that startService waited for the connection and not
    // for Running.
    void startReturnsOnceTheServiceHasConnected() {
        test_support::TestMachine machine;
        registerStandIn(machine, {{"connectAfter", 300}, {"startPending", 60000}});
        sim::SimScm scm(machine.root());
        ScopedScHandle manager(scm, scm.openScManager(scm_access::ManagerConnect));
        ScopedScHandle service(
            scm, scm.openService(manager.get(), name.c_str(), scm_access::ServiceAllAccess));

        QVERIFY(scm.startService(service.get()));

        // Read once and without a retry: the first report has to be on record by the time
        // startService returns.
        const auto run = sim::readServiceRunRecord(machine.root(), "Lent");
        QVERIFY(run);
        QVERIFY(run->reports >= 1);
        ServiceStatusRecord status;
        QVERIFY(scm.queryServiceStatus(service.get(), &status));
        QCOMPARE(status.currentState, service_state::StartPending);
    }

    // The timings travel as JSON text because QTest columns accept a QByteArray without a metatype
    // declaration.
    void aProgramThatDoesNotConnectFailsWith1053ThenReadsStopped_data() {
        QTest::addColumn<QByteArray>("timings");
        QTest::addColumn<bool>("waitsTheWholeLimit");
        QTest::newRow("never connects") << QByteArray(R"({"connectAfter": -1})") << true;
        // This process exits by itself, so the error may come before the limit; the false flag
        // leaves the elapsed time unchecked.
        QTest::newRow("ends before it connects") << QByteArray(R"({"exitAtOnce": 3})") << false;
    }

    void aProgramThatDoesNotConnectFailsWith1053ThenReadsStopped() {
        QFETCH(QByteArray, timings);
        QFETCH(bool, waitsTheWholeLimit);
        test_support::TestMachine machine;
        registerStandIn(machine, nlohmann::json::parse(timings.toStdString()));
        // The clock is shared with the SCM so that the test can read how long the SCM believes it
        // waited.
        const auto clock = std::make_shared<FakeScmClock>();
        sim::SimScm scm(machine.root(), clock);
        ScopedScHandle manager(scm, scm.openScManager(scm_access::ManagerConnect));
        ScopedScHandle service(
            scm, scm.openService(manager.get(), name.c_str(), scm_access::ServiceAllAccess));

        QVERIFY(!scm.startService(service.get()));
        QCOMPARE(scm.lastError(), scm_error::ServiceRequestTimeout);

        // The window accepts a wait of 30 s with an overshoot below one second: 30.2 s passes,
        // 29.9 s and 31 s fail.
        if (waitsTheWholeLimit) {
            QVERIFY(clock->elapsed() >= 30s);
            QVERIFY(clock->elapsed() < 31s);
        }
        ServiceStatusRecord status;
        QVERIFY(scm.queryServiceStatus(service.get(), &status));
        QCOMPARE(status.currentState, service_state::Stopped);
        // The process was ended: a new start is a new attempt, not "already running".
        QVERIFY(!scm.startService(service.get()));
        QCOMPARE(scm.lastError(), scm_error::ServiceRequestTimeout);
    }

    // The handler answers after 300 ms and then stays stop-pending for 60000 ms, so controlService
    // has to return the pending state and not wait for Stopped.
    void stopReturnsTheStateTheHandlerReported() {
        test_support::TestMachine machine;
        registerStandIn(machine, {{"stopHandler", 300}, {"stopPending", 60000}});
        sim::SimScm scm(machine.root());
        ScopedScHandle manager(scm, scm.openScManager(scm_access::ManagerConnect));
        ScopedScHandle service(
            scm, scm.openService(manager.get(), name.c_str(), scm_access::ServiceAllAccess));
        QVERIFY(scm.startService(service.get()));
        // startService can return while the service is still start-pending, so the test waits for
        // Running before it sends Stop. This wait runs in real time, up to 20 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(machine), service_state::Running, 20000);

        ServiceStatusRecord status;
        QVERIFY(scm.controlService(service.get(), service_control::Stop, &status));

        QCOMPARE(status.currentState, service_state::StopPending);
        // A separate record proves that the SCM itself holds StopPending, and not just the
        // structure that controlService filled.
        ServiceStatusRecord after;
        QVERIFY(scm.queryServiceStatus(service.get(), &after));
        QCOMPARE(after.currentState, service_state::StopPending);
        // A service already stopping takes no second Stop, and the refusal has its own error,
        // distinct from the timeout.
        QVERIFY(!scm.controlService(service.get(), service_control::Stop, &status));
        QCOMPARE(scm.lastError(), scm_error::ServiceCannotAcceptControl);
    }

    void aHandlerThatNeverAnswersFailsWith1053() {
        test_support::TestMachine machine;
        registerStandIn(machine, {{"stopHandler", -1}});
        // Starting needs the default clock: the process must have real time to connect, and a wait
        // on the fake clock would be over at once.
        sim::SimScm starter(machine.root());
        {
            // The inner block closes both handles of the starting SCM before the second SCM opens
            // its own.
            ScopedScHandle manager(starter, starter.openScManager(scm_access::ManagerConnect));
            ScopedScHandle service(starter, starter.openService(manager.get(), name.c_str(),
                                                                scm_access::ServiceStart));
            QVERIFY(starter.startService(service.get()));
        }
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(machine), service_state::Running, 20000);
        // The service is running by now and its handler will not answer, so the fake clock can
        // stand for the whole wait.
        const auto clock = std::make_shared<FakeScmClock>();
        sim::SimScm scm(machine.root(), clock);
        ScopedScHandle manager(scm, scm.openScManager(scm_access::ManagerConnect));
        // Opened with the stop right alone, which is what sending Stop requires.
        ScopedScHandle service(
            scm, scm.openService(manager.get(), name.c_str(), scm_access::ServiceStop));

        ServiceStatusRecord status;
        QVERIFY(!scm.controlService(service.get(), service_control::Stop, &status));

        QCOMPARE(scm.lastError(), scm_error::ServiceRequestTimeout);
        // The fake clock moves when the SCM sleeps, so this shows that the limit was waited out
        // before the error.
        QVERIFY(clock->elapsed() >= 30s);
    }
};

QTEST_GUILESS_MAIN(SimScmWaitsTest)
#include "sim_scm_waits_test.moc"
