// The dashboard's supervision on the simulated machine, with the real
// stand-in API as the service: a running API that stops answering, a crash
// loop made by the simulated SCM's own recovery actions, and the restarts
// that the dashboard sees itself when the System log cannot be read.
#include "dashboard_machine.h"
#include "dashboard_waits.h"
#include "platform/sim/sim_service_channel.h"
#include "providers/auth_provider.h"
#include "services/windows_service.h"
#include "state_recorder.h"
#include "support/admin_test_access.h"
#include "support/installed_clock.h"
#include "support/manual_clock.h"
#include "support/run_task.h"
#include "support/scaled_clock.h"
#include "support/scm_on_test_time.h"

#include <QtTest>
#include <csignal>
#include <memory>

using dashboard_waits::settle;
using dashboard_waits::startServiceForReal;
using dashboard_waits::stopServiceForReal;
using test_support::InstalledClock;
using test_support::ManualClock;
using test_support::runTask;
using test_support::ScmOnTestTime;
using Answer = ServiceHealth::Answer;
using namespace std::chrono_literals;

class SupervisionStateTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DashboardMachine> dashboard_;
    std::unique_ptr<AuthProvider> auth_;
    StateRecorder recorder_;
    std::unique_ptr<HomeScreenState> state_;

    HomeScreenState& makeState() {
        auth_ = std::make_unique<AuthProvider>();
        state_ = std::make_unique<HomeScreenState>(*auth_, recorder_.hooks());
        runTask(state_->updateAppConfig());
        return *state_;
    }

    // A status read as "Actualiser" makes one, and the supervision round after it.
    void readStatus() {
        runTask(state_->loadStatus({.serviceStatus = true}), 60s);
        QVERIFY(settle([&] { return !state_->isSupervising(); }));
    }

    pid_t servicePid() const {
        return sim::readServiceRunState(dashboard_->machine.root(), "TalvoraQuorvel").pid;
    }

    // Kills the service's process, lets the dashboard see it stopped, then
    // lets the recovery action's delay pass and the service come back.
    void crashAndRecover(ScmOnTestTime& scm, std::chrono::milliseconds delay) {
        const pid_t crashed = servicePid();
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(crashed > 0);
        ::kill(crashed, SIGKILL);
        QVERIFY(settle([&] { return !sim::processAlive(crashed); }));
        readStatus();
        QCOMPARE(state_->serviceStatus()->statusText, QStringLiteral("Arrêté"));
        scm.clock->advance(delay);
        readStatus();
        QVERIFY(settle([&] {
            return sim::readServiceRunState(dashboard_->machine.root(), "TalvoraQuorvel").state ==
                   platform::service_state::Running;
        }));
        readStatus();
        QCOMPARE(state_->serviceStatus()->statusText, QStringLiteral("En cours"));
        QVERIFY(servicePid() != crashed);
    }

private slots:
    void init() {
        dashboard_ = std::make_unique<DashboardMachine>();
        recorder_ = StateRecorder();
        AdminServiceTestAccess::forgetAnswer();
        dashboard_->storeConfig(true);
        dashboard_->installApi(QStringLiteral("1.4.0"));
    }

    void cleanup() {
        state_.reset();
        DashboardMachine::drainToolRuns();
        auth_.reset();
        dashboard_.reset();
    }

    // The service keeps running while its API no longer answers: the
    // dashboard says so at each tick, in the error colour after a while,
    // and the state of the service itself still reads running.
    void aRunningApiThatStopsAnsweringIsSaidSilentThenTooLong() {
        QVERIFY(startServiceForReal().succeeded);
        InstalledClock<ManualClock> clock;
        HomeScreenState& state = makeState();
        readStatus();
        QCOMPARE(state.serviceHealth().answer, Answer::Answering);
        QVERIFY(state.refreshTimer());

        dashboard_->machine.setSetting("quorvelApiAnswers", false);
        std::chrono::milliseconds untilTick = HomeScreenState::refreshPeriod;
        const auto silentTick = [&] {
            const QDateTime before = state.serviceHealth().readAt;
            clock->advance(untilTick);
            // The tick's timer and the probe's limit are both waiting.
            QVERIFY(settle([&] { return clock->pendingSleeps() == 2; }));
            clock->advance(HomeScreenState::probeTimeLimit);
            QVERIFY(settle([&] { return state.serviceHealth().readAt != before; }));
            untilTick = HomeScreenState::refreshPeriod - HomeScreenState::probeTimeLimit;
        };
        silentTick();
        QCOMPARE(state.serviceHealth().answer, Answer::Silent);
        QCOMPARE(state.serviceHealth().silentFor, 0s);
        QVERIFY(!state.serviceHealth().silentTooLong);
        while (state.serviceHealth().silentFor < ServiceSupervision::silenceThatMatters - 2s) {
            silentTick();
            QVERIFY(!state.serviceHealth().silentTooLong);
        }
        silentTick();
        QVERIFY(state.serviceHealth().silentTooLong);
        QCOMPARE(state.serviceStatus()->statusText, QStringLiteral("En cours"));

        dashboard_->machine.setSetting("quorvelApiAnswers", true);
        const QDateTime before = state.serviceHealth().readAt;
        clock->advance(untilTick);
        QVERIFY(settle([&] { return state.serviceHealth().readAt != before; }));
        QCOMPARE(state.serviceHealth().answer, Answer::Answering);
        QVERIFY(!state.serviceHealth().silentTooLong);
    }

    void aStoppedServiceIsNotProbed() {
        InstalledClock<ManualClock> clock;
        HomeScreenState& state = makeState();
        readStatus();

        QCOMPARE(state.serviceHealth().answer, Answer::Unknown);
        QCOMPARE(clock->pendingSleeps(), 0);
    }

    // Windows' recovery actions restart the crashed API after 5, 10 then 30
    // seconds; the simulated SCM writes each crash to the System log, which
    // the dashboard reads: the third restart within the hour is a loop.
    void theRecoveryActionsRestartsMakeACrashLoop() {
        QVERIFY(startServiceForReal().succeeded);
        InstalledClock<ManualClock> clock;
        ScmOnTestTime scm(dashboard_->machine.root());
        HomeScreenState& state = makeState();
        readStatus();
        QCOMPARE(*state.serviceHealth().restarts, QList<QDateTime>());

        crashAndRecover(scm, 5s);
        QCOMPARE(state.serviceHealth().restarts->size(), 1);
        QVERIFY(!state.serviceHealth().crashLoop);
        crashAndRecover(scm, 10s);
        QVERIFY(!state.serviceHealth().crashLoop);
        crashAndRecover(scm, 30s);
        if (QTest::currentTestFailed()) {
            return;
        }

        const ServiceHealth& health = state.serviceHealth();
        QCOMPARE(health.restarts->size(), 3);
        QCOMPARE(health.restartsInTheLastHour, 3);
        QVERIFY(health.crashLoop);
        QVERIFY(!health.restartsSeenByTheDashboard);
        QVERIFY(health.restarts->first() > health.restarts->last());
    }

    // With the System log out of reach, the restarts are the changes of the
    // service's process that the dashboard saw; a stop and a start by hand
    // are not one.
    void withoutTheSystemLogTheDashboardCountsTheRestartsItSaw() {
        dashboard_->machine.setSetting("eventLogService", "stopped");
        QVERIFY(startServiceForReal().succeeded);
        InstalledClock<ManualClock> clock;
        HomeScreenState& state = makeState();
        {
            ScmOnTestTime scm(dashboard_->machine.root());
            readStatus();
            QCOMPARE(state.serviceHealth().restarts->size(), 0);
            QVERIFY(state.serviceHealth().restartsSeenByTheDashboard);

            crashAndRecover(scm, 5s);
            QCOMPARE(state.serviceHealth().restarts->size(), 1);
        }

        QVERIFY(stopServiceForReal().succeeded);
        readStatus();
        QVERIFY(startServiceForReal().succeeded);
        readStatus();

        QCOMPARE(state.serviceHealth().restarts->size(), 1);
        QVERIFY(state.serviceHealth().restartsSeenByTheDashboard);
    }
};

QTEST_MAIN(SupervisionStateTest)
#include "supervision_state_test.moc"
