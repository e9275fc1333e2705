// The dashboard drawn offscreen and driven through its widgets on the
// simulated machine: the busy first frame, the real service started and
// stopped from the card, the refused start, the log and details dialogs, the
// update view.
#include "dashboard_machine.h"
#include "dashboard_waits.h"
#include "platform/sim/sim_service_channel.h"
#include "providers/auth_provider.h"
#include "screens/config_details_dialog.h"
#include "screens/home_screen.h"
#include "screens/log_dialog.h"
#include "screens/report_created_dialog.h"
#include "services/config_service.h"
#include "services/windows_service.h"
#include "support/admin_test_access.h"
#include "support/gui_test_main.h"
#include "support/installed_clock.h"
#include "support/manual_clock.h"
#include "support/run_task.h"
#include "support/scaled_clock.h"
#include "support/scm_on_test_time.h"
#include "support/zip_entries.h"
#include "theme/theme.h"
#include "widgets/components/info_box.h"
#include "widgets/components/log_view.h"
#include "widgets/components/notifications.h"
#include "widgets/components/question_dialog.h"
#include "widgets/components/status_badge.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTcpServer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>
#include <csignal>
#include <memory>

using dashboard_waits::settle;
using test_support::InstalledClock;
using test_support::ManualClock;
using test_support::runTask;
using namespace std::chrono_literals;

namespace {

// Returns the first visible top-level widget that has both the type and the object name, or null.
// Hidden widgets don't count, so the same call, polled through settle, can wait for a dialog to
// open (non-null) or to close (null).
template <typename T> T* topLevel(const QString& objectName) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<T*>(widget);
            found && widget->objectName() == objectName && widget->isVisible()) {
            return found;
        }
    }
    return nullptr;
}

// Ids run from 0 to count - 1 and match the list index, so keys[30] is "Boutique 30" with
// "cle-30". Tests rely on this to change one row and find it again by position.
QList<ApiKeyDto> shopKeys(int count) {
    QList<ApiKeyDto> keys;
    for (int id = 0; id < count; ++id) {
        ApiKeyDto key;
        key.id = id;
        key.userName = QStringLiteral("Boutique %1").arg(id);
        key.value = QStringLiteral("cle-%1").arg(id);
        keys << key;
    }
    return keys;
}

} // namespace

// Each test function works on its own simulated machine: init builds it, the test prepares its
// contents, then showScreen builds the dashboard whose first refresh reads them. Preparation done
// after showScreen may miss that first refresh.
class HomeScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DashboardMachine> dashboard_;
    // Passed to HomeScreen by reference, so it has to outlive window_, which owns the screen.
    std::unique_ptr<AuthProvider> auth_;
    std::unique_ptr<QWidget> window_;
    // Not owned: the window deletes it as its child. It is set by showScreen alone, so child and
    // firstRefreshEnds need showScreen to have run in the same test.
    HomeScreen* screen_ = nullptr;

    // Meant for one call per test. It replaces auth_ before window_, so on a second call the old
    // screen would still hold a reference to the deleted provider.
    HomeScreen& showScreen() {
        auth_ = std::make_unique<AuthProvider>();
        window_ = std::make_unique<QWidget>();
        window_->resize(900, 900);
        auto* layout = new QVBoxLayout(window_.get());
        screen_ = new HomeScreen(*auth_, window_.get());
        layout->addWidget(screen_);
        window_->show();
        return *screen_;
    }

    // Gives the wait's result back instead of checking it, because a QVERIFY in a helper would
    // return from the helper alone. Callers wrap it in QVERIFY so that a timeout stops the test.
    bool firstRefreshEnds() {
        return settle([this] { return !screen_->state().isFullRefresh(); });
    }

    // Gives null when no descendant has this name and type. The tests use the result directly, so
    // the names here must stay in step with the object names set by the widgets.
    template <typename T> T* child(const QString& name) { return screen_->findChild<T*>(name); }

    // Everything a start needs: rights, one Sage with its Objets Métiers, a
    // complete configuration, the API installed and up to date.
    void prepareStartableService() {
        dashboard_->storeConfig(true);
        dashboard_->installSage(11);
        dashboard_->installObjetsMetiers(11);
        dashboard_->installApi(QStringLiteral("1.4.0"));
        // Same version as the one just installed. Changing one of the two numbers alone would turn
        // the up-to-date machine into one with a version difference.
        dashboard_->publishRelease("1.4.0");
    }

private slots:
    void init() {
        dashboard_ = std::make_unique<DashboardMachine>();
        // This answer is held outside the fixture, so a new DashboardMachine would not clear it
        // and the previous test's answer would carry over.
        AdminServiceTestAccess::forgetAnswer();
    }

    // Qt Test runs this after each test function, including one that a failed QVERIFY left early.
    // The order matters: the window goes first so the screen can start no more work, the remaining
    // tool runs are drained while the machine still exists, then the provider the screen referred
    // to goes, and the machine last.
    void cleanup() {
        window_.reset();
        DashboardMachine::drainToolRuns();
        auth_.reset();
        dashboard_.reset();
    }

    void theFirstFrameIsBusyUntilTheFirstRefreshEnds() {
        HomeScreen& screen = showScreen();

        // These four checks come before the first settle, so the refresh has had no wait in which
        // to finish. isVisibleTo asks whether the widget would show within the screen, whatever
        // the state of the window itself.
        QVERIFY(child<QWidget>(QStringLiteral("refreshProgress"))->isVisibleTo(&screen));
        QVERIFY(!child<QToolButton>(QStringLiteral("refreshButton"))->isVisibleTo(&screen));
        QVERIFY(!child<QPushButton>(QStringLiteral("installServiceButton"))->isEnabled());
        QVERIFY(!child<QWidget>(QStringLiteral("serviceStatusBadge"))->isVisibleTo(&screen));

        QVERIFY(firstRefreshEnds());
        QVERIFY(child<QToolButton>(QStringLiteral("refreshButton"))->isVisibleTo(&screen));
        QVERIFY(!child<QWidget>(QStringLiteral("refreshProgress"))->isVisibleTo(&screen));
        // Nothing was prepared, so the API itself is absent. An installed API whose service is not
        // registered yet reads "Service non installé" instead, as the next test checks.
        QCOMPARE(child<StatusBadge>(QStringLiteral("serviceStatusBadge"))->text(),
                 QStringLiteral("Pas installé"));
        // No single Sage version, so no release to install.
        QVERIFY(!child<QPushButton>(QStringLiteral("installServiceButton"))->isEnabled());
        QVERIFY(!child<QToolButton>(QStringLiteral("logsButton"))->isVisibleTo(&screen));
        QVERIFY(child<QWidget>(QStringLiteral("configBanner"))->isVisibleTo(&screen));
        auto* bannerTitle = child<QWidget>(QStringLiteral("configBanner"))
                                ->findChild<QLabel*>(QStringLiteral("infoBoxBold"));
        QCOMPARE(bannerTitle->text(), QStringLiteral("Configuration requise"));
        // The text alone would pass with a plain font; this checks that the weight reached the
        // label.
        QCOMPARE(bannerTitle->font().weight(), QFont::Bold);
    }

    void theCardStartsAndStopsTheRealService() {
        prepareStartableService();
        // Installed before the screen is built, so the first refresh and the start and stop that
        // follow run under the same clock.
        InstalledClock<ScaledClock> clock;
        HomeScreen& screen = showScreen();
        QVERIFY(firstRefreshEnds());
        auto* badge = child<StatusBadge>(QStringLiteral("serviceStatusBadge"));
        auto* toggle = child<QPushButton>(QStringLiteral("toggleServiceButton"));
        // Registered at its first start.
        QCOMPARE(badge->text(), QStringLiteral("Service non installé"));
        QCOMPARE(toggle->text(), QStringLiteral("Démarrer"));
        QVERIFY(toggle->isEnabled());
        QVERIFY(!child<QWidget>(QStringLiteral("configBanner"))->isVisibleTo(&screen));

        QTest::mouseClick(toggle, Qt::LeftButton);
        // Checked straight after the click, without settle: the button must be disabled within the
        // click handler itself, which keeps a second click from starting the service twice.
        QVERIFY(!toggle->isEnabled());

        QVERIFY(settle([&] { return badge->text() == QStringLiteral("En cours"); }));
        // The badge can change before the whole action has ended. The button's text and the status
        // message are read only once the button is enabled again.
        QVERIFY(settle([&] { return toggle->isEnabled(); }));
        QCOMPARE(toggle->text(), QStringLiteral("Arrêter"));
        QCOMPARE(child<QLabel>(QStringLiteral("statusMessageLabel"))->text(),
                 QStringLiteral("Service démarré avec succès"));
        // A running service keeps a periodic refresh going. The stop below waits for this timer to
        // disappear.
        QVERIFY(screen.state().refreshTimer());

        QTest::mouseClick(toggle, Qt::LeftButton);

        QVERIFY(settle([&] { return badge->text() == QStringLiteral("Arrêté"); }));
        // Both conditions sit in one wait because the button and the timer need not change in the
        // same event loop turn.
        QVERIFY(settle([&] { return toggle->isEnabled() && !screen.state().refreshTimer(); }));
        QCOMPARE(toggle->text(), QStringLiteral("Démarrer"));
    }

    void aFailedStartOpensTheErrorLog() {
        prepareStartableService();
        QTcpServer squatter;
        // Takes the HTTPS port of the stored configuration before the service can, so its start
        // must fail. The configuration has to be stored first, since the optional port is
        // dereferenced here.
        QVERIFY(
            squatter.listen(QHostAddress::LocalHost,
                            quint16(*runTask(ConfigService::getAppConfigData()).quorvelHttpsPort)));
        InstalledClock<ScaledClock> clock;
        HomeScreen& screen = showScreen();
        QVERIFY(firstRefreshEnds());
        // The notification may be dismissed before the log has been read on a loaded machine.
        QSignalSpy notifications(NotificationHost::ensureFor(&screen), &NotificationHost::notified);

        QTest::mouseClick(child<QPushButton>(QStringLiteral("toggleServiceButton")),
                          Qt::LeftButton);

        QVERIFY(settle([] { return topLevel<LogDialog>(QStringLiteral("logDialog")) != nullptr; }));
        LogDialog* dialog = topLevel<LogDialog>(QStringLiteral("logDialog"));
        // The dialog becomes visible before its text has been loaded, so being found is not enough
        // to read the log.
        QVERIFY(settle([&] { return dialog->isFilled(); }));
        const QString log = dialog->findChild<LogView*>(QStringLiteral("logText"))->text();
        // The occupied port number in the log ties the failure to this collision rather than to
        // some other cause. The whole log is printed if it is missing.
        QVERIFY2(log.contains(QString::number(squatter.serverPort())), qPrintable(log));
        QVERIFY(!notifications.isEmpty());
        // Takes the last notification, since others may have come before it. Argument 0 is the
        // message and argument 1 its kind.
        QCOMPARE(notifications.last().at(0).toString(),
                 QStringLiteral("Le service n'a pas démarré correctement"));
        QCOMPARE(notifications.last().at(1).value<NotificationKind>(), NotificationKind::Failure);
        // The button is hidden while there is no error log, as the first test checks. The failed
        // start has written one, and a later refresh has to notice it.
        QVERIFY(settle([&] {
            return child<QToolButton>(QStringLiteral("logsButton"))->isVisibleTo(&screen);
        }));
        dialog->close();
    }

    void theLogViewerShowsALongLog() {
        QByteArray log;
        // Whole lines are added until the size reaches 4 MiB, so the log ends just past that limit
        // and never inside a line. Accents, the dash and the emoji take several bytes each, so a
        // reader that cut the bytes at arbitrary points and decoded each piece alone would corrupt
        // some of them.
        while (log.size() < 4 * 1024 * 1024) {
            log += "2024-05-17 09:41:03 [ERR] Échec de connexion à la base — nouvel essai 🔁\n";
        }
        dashboard_->writeErrorLog(log);
        HomeScreen& screen = showScreen();
        QVERIFY(firstRefreshEnds());
        auto* logs = child<QToolButton>(QStringLiteral("logsButton"));
        QVERIFY(logs->isVisibleTo(&screen));

        QTest::mouseClick(logs, Qt::LeftButton);

        QVERIFY(settle([] { return topLevel<LogDialog>(QStringLiteral("logDialog")) != nullptr; }));
        LogDialog* dialog = topLevel<LogDialog>(QStringLiteral("logDialog"));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("logPath"))->text(),
                 DashboardMachine::errorLog);
        QVERIFY(settle([&] { return dialog->isFilled(); }));
        const QString shown = dialog->findChild<LogView*>(QStringLiteral("logText"))->text();
        // Sizes are compared in UTF-16 units, not bytes: the emoji counts 4 bytes in the file but
        // 2 units in a QString. Comparing sizes first gives a short message when text is lost.
        QCOMPARE(shown.size(), QString::fromUtf8(log).size());
        // QVERIFY on the comparison keeps a failure from trying to print megabytes of text, as
        // QCOMPARE would attempt with its two values.
        QVERIFY(shown == QString::fromUtf8(log));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("logCloseButton")),
                          Qt::LeftButton);
        QVERIFY(settle([] { return topLevel<LogDialog>(QStringLiteral("logDialog")) == nullptr; }));
    }

    // Under the badge the card says whether the API answers, and in the
    // error colour once it has been silent for a while.
    void theCardSaysWhetherTheApiAnswers() {
        prepareStartableService();
        dashboard_->addApiKey(QStringLiteral("Admin"), QStringLiteral("cle-admin"));
        {
            // The start runs under a scaled clock confined to this block. It is gone before the
            // manual clock is installed, so the two installations don't overlap.
            InstalledClock<ScaledClock> clock;
            QVERIFY(runTask(WindowsServiceManager::startService(), 60s).succeeded);
        }
        // From here time moves only through advance, which makes the length of the silence exact.
        InstalledClock<ManualClock> clock;
        HomeScreen& screen = showScreen();
        QVERIFY(firstRefreshEnds());
        auto* answer = child<QLabel>(QStringLiteral("serviceAnswerLabel"));
        // The probe's answer may arrive after the full refresh has ended, so the label is waited
        // for separately.
        QVERIFY(settle([&] { return answer->isVisibleTo(&screen); }));
        QCOMPARE(answer->text(), QStringLiteral("L'API répond"));
        const QString red = theme::cssColor(theme::statusRed());
        QVERIFY(!answer->styleSheet().contains(red));

        // The API stops answering while its service keeps running, which is why the badge must
        // still read "En cours" at the end.
        dashboard_->machine.setSetting("quorvelApiAnswers", false);
        // The first tick is a whole period away. In later passes the probe's time limit has
        // already used part of the period, so only the difference is left. With a period P and a
        // limit L, the advances go P, L, P - L, L, and ticks stay P apart.
        std::chrono::milliseconds untilTick = HomeScreenState::refreshPeriod;
        while (!answer->styleSheet().contains(red)) {
            // Bounds the loop: if the label has not turned red before 40 s of silence, the test
            // fails instead of running on.
            QVERIFY(screen.state().serviceHealth().silentFor < 40s);
            // Kept to recognise a new reading. Waiting on the text alone could be satisfied by the
            // previous pass.
            const QDateTime before = screen.state().serviceHealth().readAt;
            clock->advance(untilTick);
            // Two sleeps must be pending before time moves again: the next tick's and the probe's
            // time limit. Advancing before the probe has begun its sleep would leave it waiting.
            QVERIFY(settle([&] { return clock->pendingSleeps() == 2; }));
            clock->advance(HomeScreenState::probeTimeLimit);
            QVERIFY(settle([&] { return screen.state().serviceHealth().readAt != before; }));
            untilTick = HomeScreenState::refreshPeriod - HomeScreenState::probeTimeLimit;
            // Holds from the first failed probe, while the label is not red yet: the wording
            // changes at once, the colour later.
            QVERIFY(answer->text().startsWith(QStringLiteral("L'API ne répond pas depuis ")));
        }
        // The loop ends at the first red label, so this also fixes the moment of the colour
        // change: 30 s of silence.
        QCOMPARE(answer->text(), QStringLiteral("L'API ne répond pas depuis 30 s"));
        QCOMPARE(child<StatusBadge>(QStringLiteral("serviceStatusBadge"))->text(),
                 QStringLiteral("En cours"));
    }

    // The API crashes three times; each time Windows' recovery action (the
    // simulated SCM's, on the test's time) restarts it and "Actualiser" shows
    // it running again. The System log's restarts make a loop: the card says
    // it in the error colour, and its box opens the error log.
    void aCrashLoopSaysSoAndOpensTheErrorLog() {
        prepareStartableService();
        dashboard_->addApiKey(QStringLiteral("Admin"), QStringLiteral("cle-admin"));
        dashboard_->writeErrorLog("2026-12-15 09:41:03 [FTL] Arrêt inattendu\n");
        // Done before the manual clock is installed, because a real start has waits that nobody
        // would advance.
        QVERIFY(dashboard_waits::startServiceForReal().succeeded);
        // Never advanced in this test, so no periodic refresh falls due and the card changes
        // through the clicks on "Actualiser". The recovery delays run on the separate scm.clock.
        InstalledClock<ManualClock> clock;
        test_support::ScmOnTestTime scm(dashboard_->machine.root());
        HomeScreen& screen = showScreen();
        QVERIFY(firstRefreshEnds());
        auto* refresh = child<QToolButton>(QStringLiteral("refreshButton"));
        // Waits for two flags, because the supervision data can still be loading when the full
        // refresh is over. Reading the card between the two could show old restart counts.
        const auto refreshed = [&] {
            QTest::mouseClick(refresh, Qt::LeftButton);
            return settle(
                [&] { return !screen.state().isFullRefresh() && !screen.state().isSupervising(); });
        };
        // One pass per crash, with the wait that precedes its restart: 5 s after the first, 10 s
        // after the second, 30 s after the third.
        for (const auto delay : {5s, 10s, 30s}) {
            // Read again in each pass, since each restart creates a new process with another pid.
            const pid_t crashed =
                sim::readServiceRunState(dashboard_->machine.root(), "TalvoraQuorvel").pid;
            ::kill(crashed, SIGKILL);
            // kill returns before the process is gone. Refreshing too early could still find it
            // alive.
            QVERIFY(settle([&] { return !sim::processAlive(crashed); }));
            QVERIFY(refreshed());
            QCOMPARE(child<StatusBadge>(QStringLiteral("serviceStatusBadge"))->text(),
                     QStringLiteral("Arrêté"));
            // Until now the service stays stopped, which the badge check above depends on. This
            // step makes the restart due.
            scm.clock->advance(delay);
            QVERIFY(refreshed());
            QVERIFY(settle([&] {
                return sim::readServiceRunState(dashboard_->machine.root(), "TalvoraQuorvel")
                           .state == platform::service_state::Running;
            }));
            // Refreshes once more now that the service is running, so the screen sees it up before
            // the next pass kills it.
            QVERIFY(refreshed());
        }
        auto* box = child<InfoBox>(QStringLiteral("crashLoopBox"));
        QVERIFY(settle([&] { return box->isVisibleTo(&screen); }));

        QCOMPARE(box->boldLine(), QStringLiteral("Le service redémarre en boucle"));
        QCOMPARE(box->greyLine(),
                 QStringLiteral("3 redémarrages en une heure. Le journal d'erreurs en dit souvent "
                                "la raison."));
        auto* restarts = child<QLabel>(QStringLiteral("serviceRestartsLabel"));
        // Only the start is compared, because the rest of the line tells when the last restart
        // took place.
        QVERIFY2(restarts->text().startsWith(QStringLiteral("3 redémarrages en 24 h, le dernier ")),
                 qPrintable(restarts->text()));
        QVERIFY(restarts->styleSheet().contains(theme::cssColor(theme::statusRed())));

        QTest::mouseClick(child<QPushButton>(QStringLiteral("crashLoopLogsButton")),
                          Qt::LeftButton);
        QVERIFY(settle([] { return topLevel<LogDialog>(QStringLiteral("logDialog")) != nullptr; }));
        LogDialog* dialog = topLevel<LogDialog>(QStringLiteral("logDialog"));
        QVERIFY(settle([&] { return dialog->isFilled(); }));
        // The comparison is exact, so nothing but the line written at the start may be in the
        // error log.
        QCOMPARE(dialog->findChild<LogView*>(QStringLiteral("logText"))->text(),
                 QStringLiteral("2026-12-15 09:41:03 [FTL] Arrêt inattendu\n"));
        dialog->close();
    }

    void theReportGoesToTheDesktopAndItsFolderOpens() {
        dashboard_->storeConfig(true);
        showScreen();
        QVERIFY(firstRefreshEnds());

        QTest::mouseClick(child<QToolButton>(QStringLiteral("reportButton")), Qt::LeftButton);

        QVERIFY(settle([] {
            return topLevel<ReportCreatedDialog>(QStringLiteral("reportCreatedDialog")) != nullptr;
        }));
        auto* dialog = topLevel<ReportCreatedDialog>(QStringLiteral("reportCreatedDialog"));
        const QString folder = dialog->findChild<QLabel*>(QStringLiteral("reportFolder"))->text();
        const QString name = dialog->findChild<QLabel*>(QStringLiteral("reportFileName"))->text();
        QCOMPARE(folder, QStringLiteral("C:\\Users\\technicien\\Desktop"));
        QVERIFY2(name.startsWith(QStringLiteral("Diagnostic Talvora ")) &&
                     name.endsWith(QStringLiteral(".zip")),
                 qPrintable(name));
        const QString path = folder + QLatin1Char('\\') + name;
        // hostPath turns the Windows path into the real file behind it. The count is exact, so
        // adding an entry to the report means changing the 6 here.
        QCOMPARE(test_support::zipEntries(dashboard_->machine.hostPath(path)).size(),
                 std::size_t(6));
        QVERIFY(child<QToolButton>(QStringLiteral("reportButton"))->isEnabled());

        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("openReportFolderButton")),
                          Qt::LeftButton);

        // Searches the machine's journal for an explorer run whose single argument is "/select,"
        // joined to the full path. It is read right after the click without a wait, so the run
        // must be recorded by the time the click returns.
        bool shown = false;
        for (const nlohmann::json& run : dashboard_->machine.journal()) {
            shown = shown ||
                    (run["program"] == "explorer" &&
                     run["arguments"] == nlohmann::json::array({"/select," + path.toStdString()}));
        }
        QVERIFY(shown);
        dialog->close();
    }

    void theDetailsDialogMasksPasswordsAndRegeneratesKeys() {
        dashboard_->storeConfig(true);
        dashboard_->addApiKey(QStringLiteral("Admin"), QStringLiteral("cle-admin"));
        dashboard_->addApiKey(QStringLiteral("Boutique"), QStringLiteral("cle-boutique"));
        HomeScreen& screen = showScreen();
        QVERIFY(firstRefreshEnds());
        QCOMPARE(screen.state().apiKeys()->size(), 2);

        QTest::mouseClick(child<QToolButton>(QStringLiteral("detailsButton")), Qt::LeftButton);

        QVERIFY(settle([] {
            return topLevel<ConfigDetailsDialog>(QStringLiteral("configDetailsDialog")) != nullptr;
        }));
        auto* dialog = topLevel<ConfigDetailsDialog>(QStringLiteral("configDetailsDialog"));
        QVERIFY(settle([&] { return dialog->isBuilt(); }));
        QStringList titles;
        for (QLabel* title : dialog->findChildren<QLabel*>(QStringLiteral("sectionTitle"))) {
            titles << title->text();
        }
        // Compared as an ordered list, so moving a section fails as surely as dropping one.
        QCOMPARE(titles, (QStringList{QStringLiteral("Clé API"), QStringLiteral("Compte"),
                                      QStringLiteral("Sage - Gestion Commerciale"),
                                      QStringLiteral("Sage - Comptabilité"),
                                      QStringLiteral("Base de données")}));
        QStringList values;
        for (QLabel* value : dialog->findChildren<QLabel*>(QStringLiteral("detailValue"))) {
            values << value->text();
        }
        QVERIFY(values.contains(QStringLiteral("cle-admin")));
        QVERIFY(!values.contains(SqlFixture::password));
        // The mask has one star per character of the password, so an 8-character password would be
        // looked for as 8 stars.
        QVERIFY(values.contains(QString(SqlFixture::password.size(), QLatin1Char('*'))));
        // Two keys are listed but this note must appear once, not on each row.
        QCOMPARE(dialog->findChildren<QLabel*>(QStringLiteral("wordpressKeyInfo")).size(), 1);
        const auto regenerate =
            dialog->findChildren<QToolButton*>(QStringLiteral("regenerateKeyButton"));
        QCOMPARE(regenerate.size(), 2);

        // Cancelled: no request, not even the key read that precedes it.
        const int sqlRuns = dashboard_->runsOf("sqlcmd");
        // The answer has to be set before the click, which is what brings up the question.
        QuestionDialog::answerNextWith(false);
        QTest::mouseClick(regenerate[1], Qt::LeftButton);
        // A run that must not happen cannot be waited for with settle, so a fixed pause gives an
        // unwanted one time to show up in the count.
        QTest::qWait(200);
        QCOMPARE(dashboard_->runsOf("sqlcmd"), sqlRuns);

        // Confirmed with the API stopped: the keys are read again and the dialog rebuilt.
        QSignalSpy rebuilt(dialog, &ConfigDetailsDialog::keysRebuilt);
        QuestionDialog::answerNextWith(true);
        // The pointer from the first lookup is still usable because the cancelled request rebuilt
        // nothing. After this click the buttons are looked up again.
        QTest::mouseClick(regenerate[1], Qt::LeftButton);
        QVERIFY(settle([&] { return rebuilt.count() == 1; }));
        // At least two more runs: the key read before the request and the one after it. With 5
        // runs before, 7 or more must be counted. The lower bound leaves room for other queries.
        QVERIFY(dashboard_->runsOf("sqlcmd") >= sqlRuns + 2);
        QCOMPARE(dialog->findChildren<QToolButton*>(QStringLiteral("regenerateKeyButton")).size(),
                 2);
        dialog->close();
    }

    void theDetailsDialogClosedWhileItsRowsAreAddedStopsAddingThem() {
        // Enough rows for the building to be unfinished when open returns, which the isBuilt check
        // below confirms before the dialog is closed.
        const QList<ApiKeyDto> keys = shopKeys(300);
        QWidget parent;
        parent.show();
        // QPointer turns null when the dialog is deleted, which is how the test sees the deletion
        // without touching freed memory.
        QPointer<ConfigDetailsDialog> dialog(new ConfigDetailsDialog(
            AppConfig(), [keys] { return std::optional(keys); },
            []() -> QCoro::Task<> { co_return; }, &parent));
        dialog->open();
        QVERIFY(!dialog->isBuilt());

        dialog->close();

        // Closing must delete the dialog by itself; its parent is still alive at this point.
        QVERIFY(settle([&] { return dialog.isNull(); }));
        // Later turns would have added rows to the deleted dialog.
        QTest::qWait(200);
    }

    void theDetailsDialogKeepsItsRowsInOrderAndItsScrollAcrossARebuild() {
        // Captured by reference below, so rebuild reads the changed key. It is declared before
        // parent and so outlives the dialog that parent owns.
        QList<ApiKeyDto> keys = shopKeys(60);
        QWidget parent;
        parent.show();
        auto* dialog = new ConfigDetailsDialog(
            AppConfig(), [&keys] { return std::optional(keys); },
            []() -> QCoro::Task<> { co_return; }, &parent);
        dialog->open();
        QVERIFY(settle([&] { return dialog->isBuilt(); }));
        auto* scroll = dialog->findChild<QScrollArea*>(QStringLiteral("detailsScroll"));
        // A scroll bar clamps its value to its maximum, so setting 600 before the layout has grown
        // past it would store a smaller position.
        QVERIFY(settle([&] { return scroll->verticalScrollBar()->maximum() > 600; }));
        scroll->verticalScrollBar()->setValue(600);

        keys[30].value = QStringLiteral("cle-nouvelle");
        dialog->rebuild();
        QVERIFY(settle([&] { return dialog->isBuilt(); }));

        QStringList labels;
        for (QLabel* label : dialog->findChildren<QLabel*>(QStringLiteral("detailLabel"))) {
            labels << label->text();
        }
        QStringList keyLabels;
        for (const ApiKeyDto& key : keys) {
            keyLabels << key.userName + QLatin1Char(':');
        }
        // The key rows come first, labelled "Boutique 0:" to "Boutique 59:". Position 60 is then
        // the first label of the next section, which shows that the rebuilt rows went back to the
        // top and not to the end.
        QCOMPARE(labels.mid(0, 60), keyLabels);
        QCOMPARE(labels.value(60), QStringLiteral("Identifiant:"));
        QStringList values;
        for (QLabel* value : dialog->findChildren<QLabel*>(QStringLiteral("detailValue"))) {
            values << value->text();
        }
        // Value 30 belongs to key 30 because the key rows come first and each has one value.
        QCOMPARE(values[30], QStringLiteral("cle-nouvelle"));
        // 60 and not 120: the rows from before the rebuild must be gone.
        QCOMPARE(dialog->findChildren<QToolButton*>(QStringLiteral("regenerateKeyButton")).size(),
                 60);
        // The position can be restored only once the new rows have given the scroll area its
        // height back, so it is waited for.
        QVERIFY(settle([&] { return scroll->verticalScrollBar()->value() == 600; }));
        dialog->close();
    }

    void theUpdateViewShowsTheProgressThenTheCard() {
        dashboard_->storeConfig(true);
        dashboard_->installSage(11);
        dashboard_->installObjetsMetiers(11);
        // With one Sage version and a published release but no API installed, the install button
        // is enabled, unlike in the first test.
        dashboard_->publishRelease("1.4.0");
        InstalledClock<ScaledClock> clock;
        HomeScreen& screen = showScreen();
        QVERIFY(firstRefreshEnds());
        auto* install = child<QPushButton>(QStringLiteral("installServiceButton"));
        QVERIFY(install->isEnabled());
        QStringList progress;
        // The messages are short-lived, so each is collected at the state change that shows it;
        // looking after the update would be too late.
        connect(&screen.state(), &HomeScreenState::changed, this, [&] {
            if (child<QWidget>(QStringLiteral("updateView"))->isVisible()) {
                progress << child<QLabel>(QStringLiteral("updateMessage"))->text();
            }
        });

        QTest::mouseClick(install, Qt::LeftButton);

        // The update is followed by a reload of the card, so both flags must be down before the
        // labels are read. The limit is raised to 120000 ms because this covers a download and an
        // installation.
        QVERIFY(settle([&] { return !screen.state().isUpdating() && !screen.state().isLoading(); },
                       120000));
        // Asks for one message among those collected, since the same text can be recorded several
        // times and other steps add their own.
        QVERIFY(progress.contains(QStringLiteral("Téléchargement de la version 1.4.0...")));
        QVERIFY(!child<QWidget>(QStringLiteral("updateView"))->isVisible());
        QCOMPARE(child<QLabel>(QStringLiteral("installedVersionLabel"))->text(),
                 QStringLiteral("Version installée: 1.4.0"));
        QCOMPARE(child<QLabel>(QStringLiteral("statusMessageLabel"))->text(),
                 QStringLiteral("Mise à jour terminée avec succès !"));
    }
};

// The moc include after it is needed because a class with Q_OBJECT is defined in this source file
// and not in a header.
TALVORA_GUI_TEST_MAIN(HomeScreenTest)
#include "home_screen_test.moc"
