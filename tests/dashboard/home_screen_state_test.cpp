// The dashboard's state on the simulated machine: its refreshes and their
// flags, the 2-second timer, start and stop, the update, the log viewer and
// sign-out, with the real stand-in service, SQL Server, tools and store.
#include "dashboard_machine.h"
#include "dashboard_waits.h"
#include "platform/platform.h"
#include "platform/secure_store.h"
#include "platform/sim/sim_service_channel.h"
#include "providers/auth_provider.h"
#include "release_world.h"
#include "screens/log_file.h"
#include "screens/refresh_timer.h"
#include "services/config_service.h"
#include "services/release/update_journal.h"
#include "services/windows_service.h"
#include "state_recorder.h"
#include "support/admin_test_access.h"
#include "support/installed_clock.h"
#include "support/manual_clock.h"
#include "support/run_task.h"
#include "support/scaled_clock.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using dashboard_waits::settle;
using dashboard_waits::startServiceForReal;
using test_support::InstalledClock;
using test_support::ManualClock;
using test_support::runTask;
using Tone = HomeScreenHooks::Tone;
using namespace std::chrono_literals;

class HomeScreenStateTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DashboardMachine> dashboard_;
    // Declared before state_, which is built from it: members are destroyed in reverse order, so
    // the state goes first even if cleanup did not run.
    std::unique_ptr<AuthProvider> auth_;
    StateRecorder recorder_;
    std::unique_ptr<HomeScreenState> state_;

    // Left to the test and not done in init, so that the machine can be set up before the state
    // exists. The hooks come from recorder_, which init has just replaced, and the state is built
    // on auth_; call it once per test.
    HomeScreenState& makeState() {
        auth_ = std::make_unique<AuthProvider>();
        state_ = std::make_unique<HomeScreenState>(*auth_, recorder_.hooks());
        return *state_;
    }

    void refresh(RefreshFlags flags) { runTask(state_->loadStatus(flags), 60s); }

private slots:
    void init() {
        dashboard_ = std::make_unique<DashboardMachine>();
        recorder_ = StateRecorder();
        AdminServiceTestAccess::forgetAnswer();
    }

    void cleanup() {
        // The state goes first, as it uses auth_ and can start tool runs; the runs still going are
        // drained next, and the machine they work on goes last.
        state_.reset();
        DashboardMachine::drainToolRuns();
        auth_.reset();
        dashboard_.reset();
    }

    void theFirstFrameIsBusyUntilTheFirstFullRefreshEnds() {
        HomeScreenState& state = makeState();
        // Both flags are true from construction, before a load has been asked for, so the first
        // frame drawn already shows the busy state.
        QVERIFY(state.isLoading());
        QVERIFY(state.isFullRefresh());

        runTask(state.loadInitialData(), 60s);

        QVERIFY(!state.isLoading());
        QVERIFY(!state.isFullRefresh());
        QVERIFY(state.appConfig());
        QCOMPARE(state.serviceStatus()->statusText, QStringLiteral("Service non installé"));
        QVERIFY(!state.apiKeys());
        QVERIFY(!state.installedApiVersion());
        QVERIFY(!state.latestRelease());
        QCOMPARE(*state.sageInstalledVersions(), QList<int>());
        QVERIFY(!state.objetsMetiersVersion());
        QVERIFY(!state.hasErrorLog());
        QVERIFY(state.statusMessage().isEmpty());
        QVERIFY(!state.refreshTimer());
        // A frame before every step and after each value of steps 6 and 7.
        QCOMPARE(recorder_.frames, 11);
    }

    // The keys are read after the service status and before the version, Sage and log steps. With
    // SQL Server stopped, the status is therefore filled in and the later values stay unset,
    // although the API and a log are there to be found.
    void aFailingKeyReadSkipsTheLaterSteps() {
        dashboard_->storeConfig(true);
        dashboard_->installApi(QStringLiteral("1.2.0"));
        dashboard_->writeErrorLog("erreur\n");
        dashboard_->stopSqlServer();
        HomeScreenState& state = makeState();

        refresh({.all = true});

        QVERIFY2(state.statusMessage().startsWith(QStringLiteral("Erreur: Exception: ")),
                 qPrintable(state.statusMessage()));
        QVERIFY(state.serviceStatus());
        QVERIFY(!state.apiKeys());
        QVERIFY(!state.installedApiVersion());
        QVERIFY(!state.sageInstalledVersions());
        QVERIFY(!state.hasErrorLog());
        QVERIFY(!state.isLoading());
        QVERIFY(!state.isFullRefresh());

        // The next full refresh starts with a clean message.
        dashboard_->sql.edit([](sim::sql::Instance& instance) { instance.running = true; });
        refresh({.all = true});
        QVERIFY(state.statusMessage().isEmpty());
        QCOMPARE(*state.installedApiVersion(), QStringLiteral("1.2.0"));
        QVERIFY(state.hasErrorLog());
    }

    // The record is read before the first refresh, whose start clears the
    // message: the reason the record could not be read must not go with it.
    void anUnreadableRecordStaysReportedThroughTheFirstRefresh() {
        dashboard_->storeConfig(true);
        platform::store().write(ConfigService::storeKey, "{ pas du JSON");
        HomeScreenState& state = makeState();
        QStringList shown;
        // The message is taken at each frame, so one that is cleared and restored during the load
        // shows up here, where a check at the end would miss it.
        recorder_.atEachFrame = [&state, &shown] { shown << state.statusMessage(); };

        runTask(state.loadInitialData(), 60s);

        QVERIFY(!state.appConfig());
        QCOMPARE(shown.size(), recorder_.frames);
        // Guards the loop below, which would pass without checking anything if no frame had been
        // drawn.
        QVERIFY(shown.size() > 2);
        for (const QString& message : shown) {
            QVERIFY2(message.startsWith(QStringLiteral("Erreur: ")), qPrintable(message));
        }
        QVERIFY2(state.statusMessage().startsWith(QStringLiteral("Erreur: ")),
                 qPrintable(state.statusMessage()));
        QVERIFY(!state.isFullRefresh());

        // Once the record reads again, the next full refresh starts clean, as always.
        platform::store().write(ConfigService::storeKey, "{}");
        refresh({.all = true});
        QVERIFY2(state.statusMessage().isEmpty(), qPrintable(state.statusMessage()));
    }

    // No release is published, so the release step fails. Unlike a failing key read, this does not
    // end the refresh: the message is set and the Sage, Objets Métiers and log steps still run.
    void aReleaseStoreWithoutTheReleaseStillShowsSage() {
        dashboard_->installSage(11);
        dashboard_->installObjetsMetiers(11);
        dashboard_->writeErrorLog("erreur\n");
        HomeScreenState& state = makeState();

        refresh({.all = true});

        QVERIFY2(state.statusMessage().startsWith(QStringLiteral("Erreur: ")),
                 qPrintable(state.statusMessage()));
        QVERIFY(!state.latestRelease());
        QVERIFY(state.sageInstalledVersions() && state.objetsMetiersVersion());
        QCOMPARE(*state.sageInstalledVersions(), QList<int>{11});
        QCOMPARE(*state.objetsMetiersVersion(), 11);
        QVERIFY(state.hasErrorLog());
        QVERIFY(!state.isLoading());
    }

    void anExplicitFalseKeepsItsStepOut() {
        dashboard_->installSage(11);
        dashboard_->installObjetsMetiers(11);
        dashboard_->publishRelease("1.4.0");
        HomeScreenState& state = makeState();

        // A flag named in the call wins over all: the two set to false are skipped and the rest
        // run. The names have to follow the order of the members in RefreshFlags, as C++ requires
        // for designated initialisers.
        refresh({.all = true, .updateApiAvailable = false, .objetsMetiersVersion = false});

        QCOMPARE(state.latestRelease()->version, QStringLiteral("1.4.0"));
        QVERIFY(!state.updateApiAvailable());
        QCOMPARE(*state.sageInstalledVersions(), QList<int>{11});
        QVERIFY(!state.objetsMetiersVersion());

        // Without all, the named step runs and a step left out keeps what it had, so the Objets
        // Métiers version is still missing after this refresh.
        refresh({.updateApiAvailable = true});
        QVERIFY(state.updateApiAvailable());
        QVERIFY(!state.objetsMetiersVersion());

        refresh({.objetsMetiersVersion = true});
        QCOMPARE(*state.objetsMetiersVersion(), 11);
    }

    void aPartialRefreshDuringAFullOneReEnablesTheRefreshButton() {
        HomeScreenState& state = makeState();
        auto full = state.loadStatus({.all = true});
        QVERIFY(state.isFullRefresh());

        // QCoro starts a task at the call, without waiting for an await, so the partial refresh
        // has already cleared isFullRefresh when the next line is reached. isLoading stays true
        // for both refreshes.
        auto partial = state.loadStatus({.checkLogFile = true});
        QVERIFY(state.isLoading());
        QVERIFY(!state.isFullRefresh());

        // Once the partial refresh ends, isLoading is down before the test has waited for the full
        // one. The full one is then run to its end, so it is not left going when cleanup destroys
        // the state.
        runTask(std::move(partial));
        QVERIFY(!state.isLoading());
        runTask(std::move(full), 60s);
        QVERIFY(!state.isFullRefresh());
    }

    void oneTimerTicksWhileTheServiceRuns() {
        dashboard_->storeConfig(true);
        dashboard_->installApi(QStringLiteral("1.4.0"));
        // Done before the manual clock is installed: starting the service needs time that moves by
        // itself, and the scaled clock of the helper is gone once it returns.
        QVERIFY(startServiceForReal().succeeded);
        // The API made its administrator key at its first start; the table starts empty here.
        dashboard_->clearApiKeys();
        // From here time moves through advance alone, so the test decides when the timer ticks. It
        // comes before makeState so that the timer sleeps on this clock.
        InstalledClock<ManualClock> clock;
        HomeScreenState& state = makeState();

        refresh({.serviceStatus = true});
        const RefreshTimer* timer = state.refreshTimer();
        QVERIFY(timer);
        refresh({.serviceStatus = true});
        // The same pointer means that a second reading of a running service keeps the timer it
        // has. A second timer would double the ticks and upset the counts below.
        QCOMPARE(state.refreshTimer(), timer);
        QVERIFY(!state.apiKeys());

        // While the key list is missing or empty, each tick reads the keys.
        const int keyReadsBefore = dashboard_->runsOf("sqlcmd");
        clock->advance(HomeScreenState::refreshPeriod);
        // One period gives one tick. The condition also waits for isLoading to fall, so the sqlcmd
        // runs are counted after the refresh is over.
        QVERIFY(settle([&] { return state.apiKeys() && !state.isLoading(); }));
        QCOMPARE(dashboard_->runsOf("sqlcmd"), keyReadsBefore + 1);
        QCOMPARE(*state.apiKeys(), QList<ApiKeyDto>());

        dashboard_->addApiKey(QStringLiteral("Admin"), QStringLiteral("cle-admin"));
        clock->advance(HomeScreenState::refreshPeriod);
        QVERIFY(settle([&] { return state.apiKeys()->size() == 1 && !state.isLoading(); }));
        QCOMPARE(dashboard_->runsOf("sqlcmd"), keyReadsBefore + 2);

        // Once a key is known, ticks read only the status and the log flag.
        dashboard_->writeErrorLog("erreur\n");
        clock->advance(HomeScreenState::refreshPeriod);
        QVERIFY(settle([&] { return state.hasErrorLog() && !state.isLoading(); }));
        QCOMPARE(dashboard_->runsOf("sqlcmd"), keyReadsBefore + 2);
        QCOMPARE(state.refreshTimer(), timer);

        // A read that says stopped cancels the timer, and nothing ticks after it.
        sim::killAllServices(dashboard_->machine.root());
        clock->advance(HomeScreenState::refreshPeriod);
        QVERIFY(settle([&] { return !state.serviceStatus()->isRunning && !state.isLoading(); }));
        QCOMPARE(state.serviceStatus()->statusText, QStringLiteral("Arrêté"));
        QVERIFY(!state.refreshTimer());
        QSignalSpy redraws(&state, &HomeScreenState::changed);
        // Three periods pass and 50 ms of event loop follow, so a tick that was still due would
        // have redrawn by then; pendingSleeps at 0 shows that no task is left waiting on the clock
        // either.
        clock->advance(HomeScreenState::refreshPeriod * 3);
        QTest::qWait(50);
        QCOMPARE(redraws.count(), 0);
        QCOMPARE(clock->pendingSleeps(), 0);
    }

    void aRefreshWhoseStateIsGoneStoresNothing() {
        dashboard_->storeConfig(true);
        HomeScreenState& state = makeState();
        auto refresh = state.loadStatus({.all = true});
        // Two frames mean that the refresh has begun and is in the middle of its steps when the
        // state is destroyed. It has to notice this and end by itself, without writing to the
        // state that is gone.
        QVERIFY(settle([&] { return recorder_.frames >= 2; }));

        state_.reset();

        QVERIFY(settle([&] { return refresh.isReady(); }));
    }

    void anIncompleteConfigurationRefusesTheStart_data() {
        QTest::addColumn<bool>("configure");
        // The row names are the two answers to the question: refusing leaves the dashboard as it
        // is, accepting opens the configuration screen once.
        QTest::newRow("Annuler") << false;
        QTest::newRow("Configurer") << true;
    }

    void anIncompleteConfigurationRefusesTheStart() {
        QFETCH(bool, configure);
        dashboard_->storeConfig(false);
        dashboard_->installApi(QStringLiteral("1.4.0"));
        recorder_.configureAnswer = configure;
        HomeScreenState& state = makeState();
        runTask(state.loadInitialData(), 60s);

        runTask(state.toggleService());

        QCOMPARE(recorder_.notices.size(), 1);
        QCOMPARE(
            recorder_.notices[0].text,
            QStringLiteral("Configuration incomplète. Veuillez configurer l'application avant de "
                           "démarrer le service."));
        QCOMPARE(recorder_.notices[0].tone, Tone::Warning);
        QCOMPARE(recorder_.notices[0].duration, 5000ms);
        QCOMPARE(recorder_.questions, 1);
        QCOMPARE(recorder_.configScreens, configure ? 1 : 0);
        // The refusal comes before the service is registered, so no service is left behind on the
        // machine.
        QVERIFY(!runTask(WindowsServiceManager::serviceExists()));
        QVERIFY(state.statusMessage().isEmpty());
    }

    void aRunningServiceStopsEvenWithAnIncompleteConfiguration() {
        dashboard_->storeConfig(true);
        dashboard_->installApi(QStringLiteral("1.4.0"));
        QVERIFY(startServiceForReal().succeeded);
        // configDone is withdrawn while the service runs, which gives the case under test: a start
        // would be refused now, a stop must not be.
        AppConfig config = runTask(ConfigService::getAppConfigData());
        config.configDone = false;
        runTask(ConfigService::saveConfig(config));
        InstalledClock<ScaledClock> clock;
        HomeScreenState& state = makeState();
        runTask(state.updateAppConfig());
        refresh({.serviceStatus = true});
        QVERIFY(state.serviceStatus()->isRunning);

        runTask(state.toggleService(), 60s);

        QCOMPARE(recorder_.questions, 0);
        QCOMPARE(state.statusMessage(), QStringLiteral("Service arrêté avec succès"));
        QCOMPARE(recorder_.notices.size(), 1);
        QCOMPARE(recorder_.notices[0].tone, Tone::Success);
        QCOMPARE(recorder_.notices[0].duration, 4000ms);
        // The stop can return before the refresh that follows it has ended, so the new status is
        // waited for.
        QVERIFY(settle([&] { return !state.serviceStatus()->isRunning && !state.isLoading(); }));
        QVERIFY(!state.refreshTimer());
    }

    void aFailedStartOpensTheLogOnlyWhenItHasContent_data() {
        QTest::addColumn<QByteArray>("log");
        QTest::newRow("log with lines") << QByteArray("2024-05-17 [ERR] Port occupé\n");
        QTest::newRow("empty log") << QByteArray();
    }

    void aFailedStartOpensTheLogOnlyWhenItHasContent() {
        QFETCH(QByteArray, log);
        dashboard_->storeConfig(true);
        dashboard_->installApi(QStringLiteral("1.4.0"));
        // Written for both rows, so the rows differ in the content of the log alone and not in
        // whether it was written.
        dashboard_->writeErrorLog(log);
        // A standard user cannot register the service: the start fails.
        dashboard_->machine.setAdministrator(false);
        InstalledClock<ScaledClock> clock;
        HomeScreenState& state = makeState();
        runTask(state.loadInitialData(), 60s);

        runTask(state.toggleService(), 60s);

        QVERIFY(!state.isLoading());
        QCOMPARE(recorder_.notices.size(), 1);
        QCOMPARE(recorder_.notices[0].tone, Tone::Failure);
        QCOMPARE(recorder_.notices[0].duration, 5000ms);
        QCOMPARE(recorder_.notices[0].text, state.statusMessage());
        QVERIFY(!state.statusMessage().isEmpty());
        // Gives a dialog that should not open the time to do so; without the wait the check for
        // zero could pass too early.
        QTest::qWait(100);
        if (log.isEmpty()) {
            QCOMPARE(recorder_.logDialogs.size(), 0);
        } else {
            QVERIFY(settle([&] { return recorder_.logDialogs.size() == 1; }));
            QCOMPARE(recorder_.logDialogs[0].path, DashboardMachine::errorLog);
            QCOMPARE(recorder_.logDialogs[0].text, QString::fromUtf8(log));
        }
    }

    void theLogViewerReadsTheFileOrSaysWhyNot() {
        HomeScreenState& state = makeState();

        runTask(state.showLogs());
        QCOMPARE(recorder_.logDialogs.size(), 1);
        QCOMPARE(recorder_.logDialogs[0].path, DashboardMachine::errorLog);
        // A missing file still opens the dialog, with a sentence and the path in place of the
        // content, and the log flag stays down.
        QCOMPARE(recorder_.logDialogs[0].text,
                 QStringLiteral("Fichier de logs introuvable :\n") + DashboardMachine::errorLog);
        QVERIFY(!state.hasErrorLog());

        // Several megabytes, with multi-byte characters across the read slices.
        QByteArray log;
        // At least 3 MiB of lines holding É and à (two bytes each in UTF-8) and a dash of three.
        // Decoding each slice on its own would break a character that a slice cuts in two, and the
        // text would then differ from the file decoded in one go.
        while (log.size() < 3 * 1024 * 1024) {
            log += "2024-05-17 09:41:03 [ERR] Échec de connexion à la base — nouvel essai\n";
        }
        dashboard_->writeErrorLog(log);
        runTask(state.showLogs());
        QCOMPARE(recorder_.logDialogs.size(), 2);
        QCOMPARE(recorder_.logDialogs[1].text, QString::fromUtf8(log));
        QVERIFY(state.hasErrorLog());

        // An empty log is shown on request, but not after a failed start.
        dashboard_->writeErrorLog({});
        // The argument true stands for the call after a failed start: the empty log opens nothing
        // and the count stays at 2.
        runTask(state.showLogs(true));
        QCOMPARE(recorder_.logDialogs.size(), 2);
    }

    void aLogGoneWhenTheWorkerOpensItIsAFailureNotAHang() {
        // The dashboard checked that the file exists; it is gone by the time it is read.
        const QString failure = test_support::failureOf(readLogFile(DashboardMachine::errorLog));

        QVERIFY2(failure.startsWith(QStringLiteral("Exception: Impossible de lire ") +
                                    DashboardMachine::errorLog),
                 qPrintable(failure));
    }

    void theUpdateShowsItsProgressThenRefreshes() {
        dashboard_->installSage(11);
        dashboard_->storeConfig(true);
        dashboard_->publishRelease("1.4.0");
        InstalledClock<ScaledClock> clock;
        HomeScreenState& state = makeState();
        runTask(state.loadInitialData(), 60s);
        QVERIFY(state.updateApiAvailable());
        QStringList progress;
        // changed can fire several times with the same message, so a message is added when it
        // differs from the last one. progress then holds the steps in order, without repeats in a
        // row.
        connect(&state, &HomeScreenState::changed, this, [&] {
            if (state.isUpdating() && !state.statusMessage().isEmpty() &&
                (progress.isEmpty() || progress.last() != state.statusMessage())) {
                progress << state.statusMessage();
            }
        });

        runTask(state.performUpdate(), 120s);

        QVERIFY(!state.isUpdating());
        QCOMPARE(progress.first(), QStringLiteral("Téléchargement de la version 1.4.0..."));
        QCOMPARE(state.statusMessage(), QStringLiteral("Mise à jour terminée avec succès !"));
        QCOMPARE(recorder_.notices.size(), 1);
        QCOMPARE(recorder_.notices[0].text, QStringLiteral("Mise à jour terminée avec succès"));
        QCOMPARE(recorder_.notices[0].tone, Tone::Success);
        QCOMPARE(*state.installedApiVersion(), QStringLiteral("1.4.0"));
        QVERIFY(!state.updateApiAvailable());
    }

    void aFailedUpdateSaysWhy() {
        dashboard_->installSage(11);
        dashboard_->publishRelease("1.4.0");
        HomeScreenState& state = makeState();
        // The load has to come before the archives are removed: the release is then known, and the
        // failure falls in the update itself.
        runTask(state.loadInitialData(), 60s);
        QVERIFY(state.latestRelease());
        QDirIterator archives(
            QString::fromStdString(sim::releaseStoreFolder(dashboard_->machine.root()).string()),
            {QStringLiteral("*.zip")}, QDir::Files, QDirIterator::Subdirectories);
        while (archives.hasNext()) {
            QVERIFY(QFile::remove(archives.next()));
        }
        QString messageAtTheEnd;
        // Keeps the message of the first change after isUpdating falls. A refresh that follows may
        // clear it, so the final value of statusMessage would not be a reliable place to look.
        connect(&state, &HomeScreenState::changed, this, [&] {
            if (!state.isUpdating() && messageAtTheEnd.isEmpty()) {
                messageAtTheEnd = state.statusMessage();
            }
        });

        runTask(state.performUpdate(), 120s);

        QVERIFY2(messageAtTheEnd.startsWith(QStringLiteral("Erreur mise à jour: ")),
                 qPrintable(messageAtTheEnd));
        QCOMPARE(recorder_.notices.size(), 1);
        QCOMPARE(recorder_.notices[0].text, messageAtTheEnd);
        QCOMPARE(recorder_.notices[0].tone, Tone::Failure);
        QCOMPARE(recorder_.notices[0].duration, 5000ms);
        QVERIFY(!state.isUpdating());
        QVERIFY(!state.installedApiVersion());
    }

    // The machine died during an update: the dashboard's start puts the
    // previous version back before it reads anything, and says so.
    void anUpdateCutShortIsUndoneAtTheStart() {
        dashboard_->installApi(QStringLiteral("1.3.0"));
        const QString folder = DashboardMachine::installFolder;
        // Rebuilds what a cut during the copy leaves: the previous version set aside under
        // .backup, a folder with a half-copied program in its place, and a journal that says
        // Installing.
        QVERIFY(QDir().rename(dashboard_->machine.hostPath(folder),
                              dashboard_->machine.hostPath(folder + QStringLiteral(".backup"))));
        dashboard_->machine.writeFile(folder + QStringLiteral("\\Quorvel.exe"), "half copied");
        // The journal is what tells the next start that an update was cut short and between which
        // versions, 1.3.0 and 1.4.0, which the notice repeats.
        UpdateJournal{folder, QStringLiteral("1.3.0"), QStringLiteral("1.4.0"), false,
                      UpdateJournal::Stage::Installing}
            .write();
        HomeScreenState& state = makeState();

        runTask(state.loadInitialData(), 60s);

        QCOMPARE(recorder_.notices.size(), 1);
        QCOMPARE(recorder_.notices[0].text,
                 QStringLiteral("Une mise à jour interrompue vers la version 1.4.0 a été annulée: "
                                "la version précédente (1.3.0) a été remise en place."));
        QCOMPARE(recorder_.notices[0].tone, Tone::Warning);
        QCOMPARE(state.installedApiVersion(), std::optional(QStringLiteral("1.3.0")));
        // The journal must be gone, or the next start would find an interrupted update again.
        QVERIFY(!dashboard_->machine.exists(UpdateJournal::pathFor(folder)));
    }

    void canStartServiceNeedsRightsOneSageItsObjetsAndAFullConfiguration_data() {
        QTest::addColumn<bool>("administrator");
        QTest::addColumn<QList<int>>("sage");
        QTest::addColumn<int>("objets");
        QTest::addColumn<bool>("configDone");
        QTest::addColumn<bool>("expected");
        // The first row meets the conditions and each later row departs from it. In the row with
        // 10 and 11, Objets Métiers matches one of the two versions and the start is still
        // refused, because exactly one Sage is required.
        QTest::newRow("all hold") << true << QList<int>{11} << 11 << true << true;
        QTest::newRow("standard user") << false << QList<int>{11} << 11 << true << false;
        QTest::newRow("no Sage") << true << QList<int>{} << 0 << true << false;
        QTest::newRow("two Sage versions") << true << QList<int>{10, 11} << 11 << true << false;
        QTest::newRow("no Objets Métiers") << true << QList<int>{11} << 0 << true << false;
        QTest::newRow("other Objets Métiers") << true << QList<int>{11} << 10 << true << false;
        QTest::newRow("configuration incomplete") << true << QList<int>{11} << 11 << false << false;
    }

    void canStartServiceNeedsRightsOneSageItsObjetsAndAFullConfiguration() {
        QFETCH(bool, administrator);
        QFETCH(QList<int>, sage);
        QFETCH(int, objets);
        QFETCH(bool, configDone);
        QFETCH(bool, expected);
        dashboard_->machine.setAdministrator(administrator);
        dashboard_->storeConfig(configDone);
        for (int major : sage) {
            dashboard_->installSage(major);
        }
        if (objets != 0) {
            dashboard_->installObjetsMetiers(objets);
        }
        HomeScreenState& state = makeState();
        // canStartService judges what the state has read, so the record and the two version steps
        // are loaded first; the other steps are not needed.
        runTask(state.updateAppConfig());
        refresh({.sageInstalledVersions = true, .objetsMetiersVersion = true});

        QCOMPARE(state.canStartService(), expected);
    }

    void signOutForgetsTheAccount() {
        AppConfig config;
        config.userMail = QStringLiteral("jean@exemple.fr");
        config.userIdentifier = QStringLiteral("jdupont");
        runTask(ConfigService::saveConfig(config));
        HomeScreenState& state = makeState();

        runTask(state.handleLogout());

        // Read again through ConfigService, so the check covers the stored record and not just
        // what the state or auth_ remembers.
        QVERIFY(!runTask(ConfigService::getAppConfigData()).userIdentifier);
        QVERIFY(!auth_->isAuthenticated());
        QVERIFY(recorder_.notices.isEmpty());
    }
};

QTEST_MAIN(HomeScreenStateTest)
#include "home_screen_state_test.moc"
