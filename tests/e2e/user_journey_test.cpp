// The whole journey of the person who sets up a shop's machine, through the
// real window and nothing else (clicks and typing), on the demo's machine with
// the world server running: each step checks what the machine really holds
// afterwards. The last step audits where the run's secrets went.
#include "my_app.h"
#include "output_capture.h"
#include "platform/blocking_worker.h"
#include "platform/platform.h"
#include "platform/programs.h"
#include "platform/secure_store.h"
#include "platform/sim/sim_scm.h"
#include "platform/sim/sim_service_channel.h"
#include "platform/sim/sim_version_stamp.h"
#include "recording_programs.h"
#include "screens/home_screen.h"
#include "secrets_audit.h"
#include "shop_machine.h"
#include "sql_server_store.h"
#include "support/exit_recording_machine.h"
#include "support/host_processes.h"
#include "support/installed_clock.h"
#include "support/scaled_clock.h"
#include "support/zip_entries.h"
#include "theme/theme.h"
#include "window_driver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTcpServer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVersionNumber>
#include <QtTest>
#include <csignal>
#include <memory>
#include <unistd.h>

using namespace window_driver;
using test_support::processAlive;
using Kind = SecretsAudit::Kind;

namespace {

// The passwords here are all different, so a match in the final audit points to one of them. A
// step types each into the window, and secretsStayWhereTheyBelong registers the same constant, so
// a changed value stays covered by the audit.
const QString accountPassword = QStringLiteral("Mot-de-passe-1");
const QString sqlPassword = QStringLiteral("Quorvel-Sql-2024");
const QString commercialPassword = QStringLiteral("Gescom-Secret-7");
const QString accountingPassword = QStringLiteral("Compta-Secret-8");
const QString serverName = QStringLiteral("BOUTIQUE-LYON\\SQLEXPRESS");
// Must stay on drive C: and begin with "C:\", because chooseCompanyFile checks that drive and cuts
// those three characters off to get the path inside the file tree.
const QString companyFolder = QStringLiteral("C:\\Users\\Public\\Documents\\Sage\\Sociétés");
const QString sageUser = QStringLiteral("<Administrateur>");
const QString managerProgram =
    QStringLiteral("C:\\Program Files\\Talvora Manager\\TalvoraManager.exe");
// The values Windows gives SERVICE_RUNNING and SERVICE_STOPPED, compared with the state field of
// the simulated service's run state.
constexpr std::uint32_t serviceRunning = 4;
constexpr std::uint32_t serviceStopped = 1;

// With no port given, listen() lets the system pick a free one. The probe closes when the function
// returns, which leaves the port open for the API to bind later.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// Gives a null JSON value when the store has no such entry. Calling value() on null raises an
// exception in nlohmann::json, so a step that expects a record fails there instead of passing on
// defaults.
nlohmann::json storedRecord() {
    const std::optional<std::string> text = platform::store().read("config_data");
    return text ? nlohmann::json::parse(*text) : nlohmann::json();
}

// Searches the journal from the start of the run, so a request made by an earlier step counts too.
// The method must match exactly; the part may lie anywhere in the path and query joined by "?", so
// "latest.json" matches "/folder/latest.json?".
bool requested(const ShopMachine& machine, const std::string& method, const std::string& part) {
    for (const nlohmann::json& request : machine.worldRequests()) {
        if (request.value("method", "") == method &&
            (request.value("path", "") + "?" + request.value("query", "")).find(part) !=
                std::string::npos) {
            return true;
        }
    }
    return false;
}

// Linux separates the arguments in this file with NUL bytes; they become spaces so that the text
// can be searched and printed whole. A process that has already gone gives an empty string.
QString commandLineOf(pid_t pid) {
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().replace('\0', ' '))
                                          : QString();
}

} // namespace

// QtTest runs the private slots in the order they are declared, and the steps share one window,
// one machine and one set of stored data. Each step starts from what the earlier ones left: the
// update needs the running service, the audit needs the keys and the report path gathered on the
// way. Moving a step, or running one alone, breaks those that depend on it.
class TestUserJourney : public QObject {
    Q_OBJECT

    std::unique_ptr<OutputCapture> standardOutput_;
    std::unique_ptr<OutputCapture> standardError_;
    // Made before platform_ and the recording programs, which are both built on its root, and
    // released after them in cleanupTestCase.
    std::unique_ptr<ShopMachine> machine_;
    std::unique_ptr<test_support::ExitRecordingMachineInstalled> platform_;
    // RecordingPrograms keeps a reference to this list, so it must outlive the installed programs.
    // The audit reads it at the end.
    QList<ProgramOutput> toolOutputs_;
    // What was installed before the test's own programs and clock. cleanupTestCase puts both back,
    // so the process doesn't end with objects tied to a machine that is gone.
    std::unique_ptr<platform::Programs> previousPrograms_;
    std::unique_ptr<platform::Clock> previousClock_;
    std::unique_ptr<MyApp> app_;
    // Zero until initTestCase picks them. The same two numbers are then looked for in the stored
    // record, the firewall rule, the API's settings and the configuration page.
    quint16 httpPort_ = 0;
    quint16 httpsPort_ = 0;
    // Key values gathered along the journey, replaced ones included, since the table no longer
    // holds an old key when the audit runs. Repeats are dropped there.
    QStringList apiKeysSeen_;
    // Set when the details are first shown, then used by the next step to tell the regenerated key
    // from the old one.
    QString firstAdminKey_;
    // A Windows path, filled in by makesADiagnosticReport. The audit refuses to go on while it is
    // empty, so a report that was not made can't pass for one without secrets.
    QString reportPath_;

    QStringList notices_;

    // Every notification the window showed, however briefly: they explain a failed step.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter sits on the application, so it sees the events of all its widgets. A paint
        // event means the text was really drawn, which catches a notification that vanishes
        // between two checks. The cast relies on this object name being given to a QLabel.
        if (event->type() == QEvent::Paint &&
            watched->objectName() == QStringLiteral("notificationText")) {
            const QString text = static_cast<QLabel*>(watched)->text();
            // A label repaints many times with the same text, so consecutive repeats are dropped:
            // A, A, B, A is kept as A, B, A.
            if (notices_.isEmpty() || notices_.last() != text) {
                notices_.append(text);
            }
        }
        // Returning false lets the event go on to its widget; the filter only watches.
        return false;
    }

    // The notifications, then the errors shown under the fields of the page.
    QByteArray notices() const {
        // Works on a copy, so the field errors visible at this moment are not mixed into the
        // lasting list of notifications.
        QStringList shown = notices_;
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* label = qobject_cast<QLabel*>(widget);
            if (label && label->objectName() == QStringLiteral("fieldError") &&
                label->isVisible() && !label->text().isEmpty()) {
                shown.append(label->text());
            }
        }
        return shown.join(QStringLiteral(" | ")).toUtf8();
    }

    // Null while another screen, such as the login screen, is the root. Callers that may run
    // during a change of screen must test it first, as homeIsReady does.
    HomeScreen* home() const { return qobject_cast<HomeScreen*>(app_->rootScreen()); }

    // Waits until the home screen is there and neither a full refresh nor a load is under way. The
    // null test comes first because the sign-in replaces the root screen while this is waiting.
    bool homeIsReady() {
        return settle([this] {
            return home() && !home()->state().isFullRefresh() && !home()->state().isLoading();
        });
    }

    // An absent badge gives an empty string, which equals none of the expected texts, so a waiting
    // condition just tries again while the page is being redrawn.
    QString badge() const {
        auto* label = visible<QLabel>(QStringLiteral("serviceStatusBadge"));
        return label ? label->text() : QString();
    }

    QString installedVersionText() const {
        auto* label = visible<QLabel>(QStringLiteral("installedVersionLabel"));
        return label ? label->text() : QString();
    }

    // Reads the server's state anew at each call, so a waiting condition notices keys that the API
    // writes in its own process. A missing instance or database gives an empty list, which is the
    // normal case before the configuration is saved.
    std::vector<sim::sql::ApiKeyRow> keyTable() const {
        sim::sql::ServerState state = sim::sql::SqlServerStore(machine_->root()).read();
        sim::sql::Instance* instance = sim::sql::findInstance(state, "SQLEXPRESS");
        // The pointers are used only while the local state is alive, and the rows are returned as
        // a copy.
        sim::sql::Database* database =
            instance ? sim::sql::findDatabase(*instance, "talvora_solutions") : nullptr;
        return database ? database->apiKeys : std::vector<sim::sql::ApiKeyRow>{};
    }

    // Takes the first row whose user name is exactly "Admin". No value means that the API has not
    // made its key yet, which startsTheService waits on.
    std::optional<sim::sql::ApiKeyRow> adminKey() const {
        for (const sim::sql::ApiKeyRow& row : keyTable()) {
            if (row.userName == "Admin") {
                return row;
            }
        }
        return std::nullopt;
    }

    // Called around each step that may change the keys. A key that was replaced without being
    // remembered would be missing from the audit.
    void rememberKeys() {
        for (const sim::sql::ApiKeyRow& row : keyTable()) {
            apiKeysSeen_.append(QString::fromStdString(row.value));
        }
    }

    sim::ServiceRunState serviceState() const {
        return sim::readServiceRunState(machine_->root(), ShopMachine::serviceName.toStdString());
    }

    // Empty when the dialog is not shown. A check that a value is absent therefore proves
    // something only after another check has found the dialog filled, and the steps keep to that
    // order.
    QStringList detailValues() const {
        QStringList values;
        if (auto* dialog = visible<QWidget>(QStringLiteral("configDetailsDialog"))) {
            for (QLabel* value : dialog->findChildren<QLabel*>(QStringLiteral("detailValue"))) {
                values << value->text();
            }
        }
        return values;
    }

    // Serves both the first sign-in and the one after signing out, so it begins by waiting for the
    // login screen. The chain stops at the first action that fails, and it ends by waiting for the
    // home screen, since the click returns before the sign-in is finished.
    bool signIn() {
        if (!settle([this] {
                return app_->rootScreen()->objectName() == QStringLiteral("loginScreen");
            })) {
            return false;
        }
        return typeInto(waitFor<QLineEdit>(QStringLiteral("userNameEdit")),
                        QStringLiteral("jdupont")) &&
               typeInto(visible<QLineEdit>(QStringLiteral("passwordEdit")), accountPassword) &&
               click(visible<QPushButton>(QStringLiteral("loginButton"))) && homeIsReady();
    }

    // Gives null if the page does not open or its server discovery does not finish. Waiting for
    // the arrow here lets chooseSuggestedServer count on the suggestions later.
    QWidget* openConfiguration() {
        if (!click(visible<QToolButton>(QStringLiteral("configButton")))) {
            return nullptr;
        }
        QWidget* page = waitFor<QWidget>(QStringLiteral("configScreen"));
        // The server suggestions are known once the discovery's arrow shows.
        if (!page || !waitFor<QWidget>(QStringLiteral("serverSuggestionsArrow"))) {
            return nullptr;
        }
        return page;
    }

    // Goes through the file dialog as a person would: browse, pick in the tree, open. It returns
    // once the dialog has gone, so the next typing reaches the page and not the dialog.
    bool chooseCompanyFile(const QString& browseButton, const QString& fileName) {
        if (!click(visible<QToolButton>(browseButton))) {
            return false;
        }
        auto* dialog = waitFor<QWidget>(QStringLiteral("simulatedFileDialog"));
        // The tree is given a path without its drive, so the selected drive is checked first. For
        // BIJOU.gcm the path looked up is "Users\Public\Documents\Sage\Sociétés\BIJOU.gcm".
        if (!dialog ||
            dialog->findChild<QComboBox*>(QStringLiteral("simulatedFileDrives"))->currentText() !=
                QStringLiteral("C:\\") ||
            !pickInTree(dialog->findChild<QTreeWidget*>(QStringLiteral("simulatedFileTree")),
                        companyFolder.mid(3) + QLatin1Char('\\') + fileName)) {
            return false;
        }
        return click(dialog->findChild<QPushButton*>(QStringLiteral("simulatedFileOpen"))) &&
               settle([] { return !visible<QWidget>(QStringLiteral("simulatedFileDialog")); });
    }

    // Empties the field before choosing, so the final comparison proves that the name came from
    // the list and not from what the field held already.
    bool chooseSuggestedServer() {
        auto* field = visible<QLineEdit>(QStringLiteral("serverName"));
        if (!typeInto(field, QString())) {
            return false;
        }
        auto* list = waitFor<QListWidget>(QStringLiteral("serverSuggestions"), 10000);
        if (!list) {
            return false;
        }
        // Exactly one match is required: a server that was not discovered fails the step, and so
        // does one listed twice.
        const QList<QListWidgetItem*> items = list->findItems(serverName, Qt::MatchExactly);
        if (items.size() != 1) {
            return false;
        }
        // Item rectangles are measured in the viewport's coordinates, so the click goes to the
        // viewport and not to the list widget itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(items[0]).center());
        return field->text() == serverName;
    }

private slots:
    // The order matters: the captures first, then the machine, then the platform, programs and
    // clock that stand on it, and the window last, so that it finds all of them installed when it
    // starts.
    void initTestCase() {
        standardOutput_ = std::make_unique<OutputCapture>(STDOUT_FILENO);
        standardError_ = std::make_unique<OutputCapture>(STDERR_FILENO);
        // QtTest puts this message in its own report, which does not go through the capture. If
        // the process dies, the report still tells where the two files are.
        qInfo("The manager's output goes to %s and %s until the end.",
              qPrintable(standardOutput_->fileName()), qPrintable(standardError_->fileName()));
        machine_ = std::make_unique<ShopMachine>();
        platform_ = std::make_unique<test_support::ExitRecordingMachineInstalled>(machine_->root());
        // installPrograms hands back what it replaces, kept for cleanupTestCase. From here on, the
        // programs the manager runs leave their output in toolOutputs_.
        previousPrograms_ = platform::installPrograms(
            std::make_unique<RecordingPrograms>(machine_->root(), toolOutputs_));
        // Real service processes run: every wait of the manager lasts a fifth.
        previousClock_ = platform::installClock(std::make_unique<ScaledClock>());
        // The API runs as a real process and binds real ports of the host, so fixed numbers could
        // clash with whatever else is listening there.
        httpPort_ = freePort();
        httpsPort_ = freePort();
        // Installed before the window exists, so that notifications shown during its start are
        // recorded as well.
        qApp->installEventFilter(this);
        app_ = std::make_unique<MyApp>();
        app_->show();
        // Typed keys go to the active window's focused widget, so the window is made active and
        // the steps wait until it is really exposed.
        QApplication::setActiveWindow(app_.get());
        QVERIFY(QTest::qWaitForWindowExposed(app_.get()));
    }

    // QtTest calls this even after a failed step. It takes things down in the reverse of their
    // making: the window, the processes and background work, what was installed, the machine, and
    // the captures last.
    void cleanupTestCase() {
        app_.reset();
        // The condition never holds, so this is a plain wait of 300 ms that lets the event loop
        // deal with what closing the window left behind.
        settle([] { return false; }, 300);
        // The manager started by its own update is a separate process and is still running at this
        // point. It has to end before the machine's folder is taken away from under it.
        test_support::killProcessesRunning(machine_->hostPath(managerProgram));
        // Background tasks may still be using the platform, the programs and the clock, so they
        // must finish before those are replaced.
        platform::blockingWorker().waitForDone();
        platform_.reset();
        platform::installClock(std::move(previousClock_));
        platform::installPrograms(std::move(previousPrograms_));
        // Released while the captures are still on, so that anything written while the machine
        // shuts down is captured too.
        machine_.reset();
        standardError_.reset();
        standardOutput_.reset();
    }

    void signsInWithTheShopsAccount() {
        QVERIFY(signIn());

        QVERIFY(requested(*machine_, "POST", "/index.php"));
        // The defaults passed to value() are chosen to fail: a missing userId reads as 0, a
        // missing token as empty, and a missing configDone as true, which the negated check
        // rejects.
        const nlohmann::json record = storedRecord();
        QCOMPARE(record.value("userId", 0), 42);
        QVERIFY(!record.value("userToken", "").empty());
        QVERIFY(!record.value("configDone", true));
        QVERIFY(visible<QWidget>(QStringLiteral("configBanner")));
    }

    void installsObjetsMetiersFromTheSageCard() {
        // Shows that the component is absent beforehand; otherwise finding it in the list
        // afterwards would not prove that the button installed it.
        QVERIFY(!machine_
                     ->runTool(QStringLiteral("talvora-release"),
                               {QStringLiteral("uninstall"), QStringLiteral("list")})
                     .contains(QStringLiteral("Objets")));

        QVERIFY(click(visible<QPushButton>(QStringLiteral("installObjetsMetiersButton"))));

        // The card counts as done once it shows its check icon. The content is looked up again at
        // each try because the card may be rebuilt during the installation.
        QVERIFY2(settle([] {
                     auto* content = visible<QWidget>(QStringLiteral("objetsMetiersContent"));
                     return content &&
                            content->findChild<QLabel*>(QStringLiteral("icon_check_circle"));
                 }),
                 notices().constData());
        QVERIFY(requested(*machine_, "GET", "objets100c/manifest.json"));
        const QString programs =
            machine_->runTool(QStringLiteral("talvora-release"),
                              {QStringLiteral("uninstall"), QStringLiteral("list")});
        // The system's list of installed programs is checked as well as the card, so the success
        // shown in the window is backed by what the machine holds.
        QVERIFY2(programs.contains(QStringLiteral("Objets")) &&
                     programs.contains(QStringLiteral("11.")),
                 qPrintable(programs));
    }

    void fillsInAndSavesTheConfiguration() {
        QWidget* page = openConfiguration();
        QVERIFY(page);
        QVERIFY(
            typeInto(visible<QLineEdit>(QStringLiteral("httpPort")), QString::number(httpPort_)));
        QVERIFY(
            typeInto(visible<QLineEdit>(QStringLiteral("httpsPort")), QString::number(httpsPort_)));
        QVERIFY(
            chooseCompanyFile(QStringLiteral("commercialFileBrowse"), QStringLiteral("BIJOU.gcm")));
        QVERIFY(typeInto(visible<QLineEdit>(QStringLiteral("commercialUser")), sageUser));
        QVERIFY(
            typeInto(visible<QLineEdit>(QStringLiteral("commercialPassword")), commercialPassword));
        QVERIFY(
            chooseCompanyFile(QStringLiteral("accountingFileBrowse"), QStringLiteral("BIJOU.mae")));
        QVERIFY(typeInto(visible<QLineEdit>(QStringLiteral("accountingUser")), sageUser));
        QVERIFY(
            typeInto(visible<QLineEdit>(QStringLiteral("accountingPassword")), accountingPassword));
        QVERIFY(chooseSuggestedServer());
        QVERIFY(
            typeInto(visible<QLineEdit>(QStringLiteral("dbUserId")), QStringLiteral("quorvel")));
        QVERIFY(typeInto(visible<QLineEdit>(QStringLiteral("dbPassword")), sqlPassword));
        // No automatic certificate: the shop has no domain name yet.
        auto* secure = visible<QAbstractButton>(QStringLiteral("secureConnectionSwitch"));
        QVERIFY(secure);
        // A click flips the switch, so it is clicked only when it is on. The check that follows
        // holds whichever state the page opened in.
        if (secure->isChecked()) {
            QVERIFY(click(secure));
        }
        QVERIFY(!secure->isChecked());

        QVERIFY(click(visible<QPushButton>(QStringLiteral("saveButton"))));

        // Waits for either outcome, the page closing or the SQL errors dialog opening, so a
        // refused save is reported at once instead of after the full time limit. The next check
        // tells the two apart.
        QVERIFY2(settle([] {
                     return !visible<QWidget>(QStringLiteral("configScreen")) ||
                            visible<QWidget>(QStringLiteral("sqlErrorsDialog"));
                 }),
                 notices().constData());
        QVERIFY(!visible<QWidget>(QStringLiteral("sqlErrorsDialog")));
        QVERIFY(homeIsReady());
        QVERIFY(!visible<QWidget>(QStringLiteral("configBanner")));

        // Saving must have created the database on the chosen instance; nothing else in the
        // journey has asked for it so far.
        sim::sql::ServerState sql = sim::sql::SqlServerStore(machine_->root()).read();
        QVERIFY(sim::sql::findDatabase(*sim::sql::findInstance(sql, "SQLEXPRESS"),
                                       "talvora_solutions"));
        const nlohmann::json record = storedRecord();
        QVERIFY(record.value("configDone", false));
        QCOMPARE(QString::fromStdString(record.value("serverName", "")), serverName);
        QCOMPARE(QString::fromStdString(record.value("commercialConnectionFile", "")),
                 companyFolder + QStringLiteral("\\BIJOU.gcm"));
        QCOMPARE(QString::fromStdString(record.value("accountingConnectionFile", "")),
                 companyFolder + QStringLiteral("\\BIJOU.mae"));
        QCOMPARE(record.value("quorvelHttpsPort", 0), int(httpsPort_));
        // The default is true, so a record without this field fails just like one that kept the
        // automatic certificate.
        QCOMPARE(record.value("useLettuceEncrypt", true), false);

        QFile rulesFile(QString::fromStdString(
            (machine_->root().folder() / "firewall" / "rules.json").string()));
        QVERIFY(rulesFile.open(QIODevice::ReadOnly));
        // The rules are read from the machine's own file, to check what the firewall holds rather
        // than what the window says about it.
        const nlohmann::json rules = nlohmann::json::parse(rulesFile.readAll().toStdString());
        bool ruleOpensBothPorts = false;
        for (const nlohmann::json& rule : rules) {
            if (rule.value("displayName", "") == "Talvora - inbound HTTP HTTPS") {
                // The port field is turned back into JSON text before the search, so the check
                // works whether it is stored as one string or as a list. A rule without the field
                // raises an exception.
                const std::string ports = rule.at("localPort").dump();
                ruleOpensBothPorts = ports.find(std::to_string(httpPort_)) != std::string::npos &&
                                     ports.find(std::to_string(httpsPort_)) != std::string::npos;
            }
        }
        QVERIFY2(ruleOpensBothPorts, rules.dump().c_str());
    }

    void installsTheApiFromTheServiceCard() {
        QVERIFY(click(visible<QPushButton>(QStringLiteral("installServiceButton"))));

        // Both conditions are needed: the files are read next, and the version label alone would
        // not say that the update work has ended.
        QVERIFY2(settle([this] {
                     return installedVersionText() == QStringLiteral("Version installée: 1.4.0") &&
                            !home()->state().isUpdating();
                 }),
                 notices().constData());
        const QString folder = ShopMachine::installFolder;
        QCOMPARE(machine_->readFile(folder + QStringLiteral("\\version.txt")).trimmed(),
                 QByteArray("1.4.0"));
        // The installed program must be the published binary byte for byte, which shows that the
        // download and extraction changed nothing. The path is set by the build.
        QFile published(QStringLiteral(TALVORA_QUORVEL_API_BINARY));
        QVERIFY(published.open(QIODevice::ReadOnly));
        QVERIFY(machine_->readFile(folder + QStringLiteral("\\Quorvel.exe")) ==
                published.readAll());
        const nlohmann::json settings = nlohmann::json::parse(
            machine_->readFile(folder + QStringLiteral("\\appsettings.json")).toStdString());
        // The port typed in the configuration page must have reached the settings that the API
        // will read at its start.
        QVERIFY2(settings.dump().find(std::to_string(httpsPort_)) != std::string::npos,
                 settings.dump().c_str());
        QVERIFY(requested(*machine_, "GET", "latest.json"));
    }

    void startsTheService() {
        // The same button starts and stops the service, so its text is checked before the click to
        // be sure that this one will start it.
        auto* toggle = visible<QPushButton>(QStringLiteral("toggleServiceButton"));
        QVERIFY(toggle);
        QCOMPARE(toggle->text(), QStringLiteral("Démarrer"));

        QVERIFY(click(toggle));

        // Waits for the badge, the enabled button and its new text together, because the button
        // must be usable again before a later step clicks it.
        QVERIFY2(settle([&] {
                     return badge() == QStringLiteral("En cours") && toggle->isEnabled() &&
                            toggle->text() == QStringLiteral("Arrêter");
                 }),
                 notices().constData());
        const std::optional<nlohmann::json> registration =
            sim::readServiceRecord(machine_->root(), ShopMachine::serviceName.toStdString());
        QVERIFY(registration);
        // Compared without regard to case, as Windows does with file names.
        QVERIFY2(QString::fromStdString(registration->dump())
                     .contains(QStringLiteral("Quorvel.exe"), Qt::CaseInsensitive),
                 registration->dump().c_str());
        const sim::ServiceRunState state = serviceState();
        QCOMPARE(state.state, serviceRunning);
        QVERIFY(processAlive(state.pid));
        // A live process is not enough: its command line must hold the install folder's path on
        // the host, which ties it to the files installed by the previous step.
        QVERIFY2(commandLineOf(state.pid).contains(machine_->hostPath(ShopMachine::installFolder)),
                 qPrintable(commandLineOf(state.pid)));
        // Listening on the port must fail, because the API already holds it. If it succeeded,
        // nothing would be serving on the configured HTTPS port.
        QTcpServer squatter;
        QVERIFY(!squatter.listen(QHostAddress::LocalHost, httpsPort_));
        // The API made its administrator key at its first start.
        QVERIFY2(settle([this] { return adminKey().has_value(); }), notices().constData());
    }

    void showsTheAdminKeyInTheDetails() {
        // The expected value comes from the database and not from the window, so the dialog is
        // compared with an independent source.
        const std::optional<sim::sql::ApiKeyRow> admin = adminKey();
        QVERIFY(admin);
        firstAdminKey_ = QString::fromStdString(admin->value);
        rememberKeys();

        // The dashboard reads the keys again while it knows none: a person
        // opens the details once the dashboard has them.
        QVERIFY2(settle([this] {
                     const auto& keys = home()->state().apiKeys();
                     return keys && !keys->isEmpty();
                 }),
                 notices().constData());
        QVERIFY(click(visible<QToolButton>(QStringLiteral("detailsButton"))));

        QVERIFY(waitFor<QWidget>(QStringLiteral("configDetailsDialog")));
        QVERIFY2(settle([this] { return detailValues().contains(firstAdminKey_); }),
                 notices().constData());
        // Checked once the dialog is known to be filled. The API key is meant to be readable
        // there; the SQL Server password is not.
        QVERIFY(!detailValues().contains(sqlPassword));
    }

    void regeneratesTheAdminKey() {
        // The previous step leaves the details dialog open, and this one goes on from there.
        QVERIFY(adminKey() && visible<QWidget>(QStringLiteral("configDetailsDialog")));
        const qint64 adminId = adminKey()->id;
        QToolButton* regenerate = nullptr;
        // The buttons share one object name, so the administrator's is recognised by the key id it
        // carries as a property, compared with the id read from the table.
        for (QToolButton* button :
             visible<QWidget>(QStringLiteral("configDetailsDialog"))
                 ->findChildren<QToolButton*>(QStringLiteral("regenerateKeyButton"))) {
            if (button->property("keyId").toLongLong() == adminId) {
                regenerate = button;
            }
        }
        QVERIFY(click(regenerate));
        auto* question = waitFor<QWidget>(QStringLiteral("questionDialog"));
        QVERIFY(question);
        QVERIFY(click(question->findChild<QPushButton*>(QStringLiteral("questionYes"))));

        // The table and the dialog must agree on a value other than the first one. Looking at the
        // table alone could pass before the dialog had been redrawn.
        QVERIFY2(settle([this] {
                     const std::optional<sim::sql::ApiKeyRow> admin = adminKey();
                     return admin && QString::fromStdString(admin->value) != firstAdminKey_ &&
                            detailValues().contains(QString::fromStdString(admin->value));
                 }),
                 notices().constData());
        QVERIFY(!detailValues().contains(firstAdminKey_));
        // The row keeps its id and only its value changes, so the key was replaced in place and
        // not added beside the old one.
        QCOMPARE(adminKey()->id, adminId);
        rememberKeys();
        QVERIFY(click(visible<QPushButton>(QStringLiteral("detailsCloseButton"))));
        QVERIFY2(settle([] { return !visible<QWidget>(QStringLiteral("configDetailsDialog")); }),
                 notices().constData());
    }

    void updatesTheApiToANewerRelease() {
        // Taken before the update, to prove afterwards that this very process ended and that
        // another took its place.
        const pid_t before = serviceState().pid;
        machine_->runTool(
            QStringLiteral("talvora-release"),
            {QStringLiteral("publish"), QStringLiteral("--version"), QStringLiteral("1.5.0")});
        // Publishing happens outside the window, so a refresh is needed for the offer to appear.
        // The click on the update then waits until the refresh is over.
        QVERIFY(click(visible<QToolButton>(QStringLiteral("refreshButton"))));
        QVERIFY(waitFor<QPushButton>(QStringLiteral("updateApiButton")));
        QVERIFY(homeIsReady());

        QVERIFY(click(visible<QPushButton>(QStringLiteral("updateApiButton"))));

        // The service was running before the update, so the step is finished only when the new
        // version is installed and the service is running again.
        QVERIFY2(settle([this] {
                     return installedVersionText() == QStringLiteral("Version installée: 1.5.0") &&
                            !home()->state().isUpdating() && badge() == QStringLiteral("En cours");
                 }),
                 notices().constData());
        const QString folder = ShopMachine::installFolder;
        QCOMPARE(machine_->readFile(folder + QStringLiteral("\\version.txt")).trimmed(),
                 QByteArray("1.5.0"));
        // The previous version is kept in a folder beside the installed one, with the same name
        // plus ".backup". The audit looks into that folder as well.
        QCOMPARE(machine_->readFile(folder + QStringLiteral(".backup\\version.txt")).trimmed(),
                 QByteArray("1.4.0"));
        // The old process was stopped, a new one runs the new files.
        QVERIFY(!processAlive(before));
        const sim::ServiceRunState after = serviceState();
        QCOMPARE(after.state, serviceRunning);
        QVERIFY(processAlive(after.pid));
        QVERIFY(after.pid != before);
        // The offer goes away only after the dashboard has compared versions again, so it gets a
        // wait of its own, up to 20 seconds.
        QVERIFY2(
            settle([] { return !visible<QPushButton>(QStringLiteral("updateApiButton")); }, 20000),
            "the update is still offered once installed");
        rememberKeys();
    }

    // The diagnostic report for the maker's support, made while the API runs;
    // the audit at the end opens it.
    void makesADiagnosticReport() {
        QVERIFY(click(visible<QToolButton>(QStringLiteral("reportButton"))));

        auto* dialog = waitFor<QWidget>(QStringLiteral("reportCreatedDialog"), 60000);
        QVERIFY2(dialog, notices().constData());
        // The dialog shows the folder and the file name in two labels. They are joined with a
        // Windows separator, and hostPath later turns the result into a path that can be opened.
        reportPath_ = dialog->findChild<QLabel*>(QStringLiteral("reportFolder"))->text() +
                      QLatin1Char('\\') +
                      dialog->findChild<QLabel*>(QStringLiteral("reportFileName"))->text();
        QVERIFY(reportPath_.startsWith(QStringLiteral("C:\\Users\\")));
        // A fixed count of entries: adding one to the report or removing one fails here, so this
        // number has to change with the report's contents.
        QCOMPARE(test_support::zipEntries(machine_->hostPath(reportPath_)).size(), std::size_t(6));
        QVERIFY(click(dialog->findChild<QPushButton*>(QStringLiteral("reportCloseButton"))));
        QVERIFY(settle([] { return !visible<QWidget>(QStringLiteral("reportCreatedDialog")); }));
    }

    void stopsTheService() {
        // Read while the service is still running, since its state after the stop can't be relied
        // on to name the process.
        const pid_t running = serviceState().pid;
        auto* toggle = visible<QPushButton>(QStringLiteral("toggleServiceButton"));

        QVERIFY(click(toggle));

        QVERIFY2(settle([&] {
                     return badge() == QStringLiteral("Arrêté") && toggle->isEnabled() &&
                            toggle->text() == QStringLiteral("Démarrer");
                 }),
                 notices().constData());
        QCOMPARE(serviceState().state, serviceStopped);
        // The service may be marked as stopped slightly before its process has gone, so the
        // process has up to 30 seconds to end.
        QVERIFY2(settle([&] { return !processAlive(running); }, 30000), notices().constData());
    }

    void signsOutAndFindsTheConfigurationKept() {
        // Signing out must end the session without losing the configuration: after signing in
        // again there is no banner, and the page shows the values saved earlier.
        QVERIFY(click(visible<QToolButton>(QStringLiteral("logoutButton"))));
        QVERIFY(signIn());
        QVERIFY(!visible<QWidget>(QStringLiteral("configBanner")));

        QWidget* page = openConfiguration();
        QVERIFY(page);
        const auto shown = [page](const char* name) {
            return page->findChild<QLineEdit*>(QLatin1String(name))->text();
        };
        QCOMPARE(shown("serverName"), serverName);
        QCOMPARE(shown("commercialFile"), companyFolder + QStringLiteral("\\BIJOU.gcm"));
        QCOMPARE(shown("accountingFile"), companyFolder + QStringLiteral("\\BIJOU.mae"));
        QCOMPARE(shown("commercialUser"), sageUser);
        QCOMPARE(shown("dbUserId"), QStringLiteral("quorvel"));
        QCOMPARE(shown("httpsPort"), QString::number(httpsPort_));
        // The field's echo mode is checked rather than its content, so the password stays masked
        // on screen when the page is opened again.
        QCOMPARE(page->findChild<QLineEdit*>(QStringLiteral("dbPassword"))->echoMode(),
                 QLineEdit::Password);
        // Leaves without saving, then checks that the record is still marked as configured:
        // looking at the page must not change it.
        QVERIFY(click(visible<QToolButton>(QStringLiteral("configBack"))));
        QVERIFY2(settle([] { return !visible<QWidget>(QStringLiteral("configScreen")); }),
                 notices().constData());
        QVERIFY(storedRecord().value("configDone", false));
    }

    // The shop's manager is the one installed in Program Files; a newer
    // version published in the store replaces it, and it starts again.
    void updatesTheManagerItselfAndRestarts() {
        const QString running = QString::fromStdString(*platform::machine().productVersion());
        const QVersionNumber current = QVersionNumber::fromString(running);
        // One minor version higher with the last number back to zero, so it is newer whatever the
        // current version is: 2.3.4 gives 2.4.0.
        const QString newer =
            QVersionNumber(current.majorVersion(), current.minorVersion() + 1, 0).toString();
        const QString program = machine_->hostPath(managerProgram);
        const QString backup = machine_->hostPath(
            QStringLiteral("C:\\Program Files\\Talvora Manager.backup\\TalvoraManager.exe"));
        // The running test is not the program in Program Files, so a copy marked with the same
        // version is installed there for the update to replace. The newer one is then published.
        machine_->runTool(
            QStringLiteral("talvora-release"),
            {QStringLiteral("install-manager"), QStringLiteral("--version"), running});
        machine_->runTool(QStringLiteral("talvora-release"),
                          {QStringLiteral("publish-manager"), QStringLiteral("--version"), newer,
                           QStringLiteral("--notes"), QStringLiteral("Démarrage plus rapide.")});
        // The new version has the whole minute a shop's machine gives it to show its window.
        const test_support::InstalledClock<platform::Clock> realTime;

        // From here the clock runs at its real pace until the step ends, when the local object
        // above goes out of scope.
        QVERIFY(click(visible<QToolButton>(QStringLiteral("refreshButton"))));
        auto* offer = waitFor<QWidget>(QStringLiteral("selfUpdateDialog"));
        QVERIFY2(offer, notices().constData());
        QCOMPARE(offer->findChild<QLabel*>(QStringLiteral("selfUpdateOfferText"))->text(),
                 QStringLiteral("La version %1 est disponible. Vous utilisez la version %2.")
                     .arg(newer, running));
        QVERIFY(click(offer->findChild<QPushButton*>(QStringLiteral("selfUpdateInstall"))));

        // The manager's exit is recorded by the test's platform instead of ending this process, so
        // the steps can go on. The limit is five minutes because the waits are no longer
        // shortened.
        QVERIFY2(settle([this] { return platform_->exitCode().has_value(); }, 300000),
                 notices().constData());
        QCOMPARE(*platform_->exitCode(), 0);
        QVERIFY(requested(*machine_, "GET", "/releases/manager/app/app-archive.json"));
        QVERIFY(requested(*machine_, "GET", ".zip"));
        // The stamps show the swap on both sides: the program now carries the newer version, and
        // the backup carries the one that was running.
        QCOMPARE(sim::readVersionStamp(program.toStdString()),
                 std::optional<std::string>(newer.toStdString()));
        QCOMPARE(sim::readVersionStamp(backup.toStdString()),
                 std::optional<std::string>(running.toStdString()));
        // Exactly one: none would mean that the manager did not start again, and two that it was
        // started twice.
        const QList<pid_t> started = test_support::processesRunning(program);
        QCOMPARE(started.size(), 1);
        // Signed in with the kept account, the new version finds nothing newer than itself.
        const QByteArray checked =
            QStringLiteral("Mise à jour de Talvora Manager : aucune version plus récente que %1")
                .arg(newer)
                .toUtf8();
        // The new manager's output lands in this process's captured standard output, so its line
        // is awaited there. The line names the newer version, which shows that the new program
        // took over the kept account and made its check.
        QVERIFY2(settle([&] { return standardOutput_->text().contains(checked); }, 120000),
                 standardOutput_->text().right(2000).constData());
        // Checked last, so a manager that wrote its line and then crashed still fails the step.
        QVERIFY(processAlive(started.first()));
    }

    void secretsStayWhereTheyBelong() {
        SecretsAudit audit;
        audit.add(Kind::Password, QStringLiteral("account password"), accountPassword);
        audit.add(Kind::Password, QStringLiteral("SQL Server password"), sqlPassword);
        audit.add(Kind::Password, QStringLiteral("Gestion Commerciale password"),
                  commercialPassword);
        audit.add(Kind::Password, QStringLiteral("Comptabilité password"), accountingPassword);
        // The token is handed out by the server at sign-in, so it can't be a constant and is read
        // from the store.
        const QString token = QString::fromStdString(storedRecord().value("userToken", ""));
        QVERIFY(!token.isEmpty());
        audit.add(Kind::Token, QStringLiteral("account token"), token);
        // One last reading picks up keys made since the update, before the repeats are removed.
        rememberKeys();
        apiKeysSeen_.removeDuplicates();
        for (const QString& key : std::as_const(apiKeysSeen_)) {
            // The label carries only the first four characters, enough to tell keys apart in a
            // finding without printing a whole key in the report.
            audit.add(Kind::ApiKey, QStringLiteral("API key ") + key.left(4), key);
        }

        // The whole journal entry is searched as text, so a secret passed in any argument of a
        // tool is found, wherever it stands.
        for (const nlohmann::json& run : machine_->toolJournal()) {
            audit.inspect(QStringLiteral("arguments of ") +
                              QString::fromStdString(run.value("program", "")),
                          QByteArray::fromStdString(run.dump()));
        }
        // sqlcmd's output is how the manager reads the key table.
        for (const ProgramOutput& output : std::as_const(toolOutputs_)) {
            // The answer is true only for API keys in sqlcmd's output. A password or the token
            // there gets false, and so does every kind of secret in another program's output.
            const bool readsKeys = output.program == QStringLiteral("sqlcmd");
            audit.inspect(QStringLiteral("output of ") + output.program, output.text.toUtf8(),
                          [readsKeys](Kind kind) { return readsKeys && kind == Kind::ApiKey; });
        }
        audit.inspect(QStringLiteral("output of the world server and tools"),
                      machine_->processOutputs());
        audit.inspect(QStringLiteral("the manager's standard output"), standardOutput_->text());
        audit.inspect(QStringLiteral("the manager's standard error"), standardError_->text());
        // The report leaves the machine: none of its entries may hold a secret.
        QVERIFY(!reportPath_.isEmpty());
        // Text that is compressed can't be found by searching the archive's own bytes, so each
        // entry is opened and searched separately, under its own name.
        for (const auto& [name, content] :
             test_support::zipEntries(machine_->hostPath(reportPath_))) {
            audit.inspect(QStringLiteral("the diagnostic report's ") + name, content);
        }

        // The paths below are made relative to the machine's root, the form in which the folder's
        // files are compared with them; an absolute path would match none of them.
        const std::filesystem::path root = machine_->root().folder();
        const std::filesystem::path store =
            machine_->root().userFolder().lexically_relative(root) / "store";
        // The API's settings file, and its copy in the backup that the update
        // keeps to put the previous version back.
        const auto apiSettingsIn = [&](const QString& folder) {
            return std::filesystem::path(machine_->hostPath(folder).toStdString())
                       .lexically_relative(root) /
                   "appsettings.json";
        };
        const std::filesystem::path settingsFile = apiSettingsIn(ShopMachine::installFolder);
        const std::filesystem::path backupSettingsFile =
            apiSettingsIn(ShopMachine::installFolder + QStringLiteral(".backup"));
        // Lists the places where a secret may rest: the manager's store for all kinds, the API's
        // two settings files for passwords and API keys but not the token, and the simulated
        // database for API keys alone.
        audit.inspectFolder(root, [&](const std::filesystem::path& file, Kind kind) {
            // Only files directly in the store folder qualify; one in a subfolder has another
            // parent and gets no exception.
            const bool inStore = file.parent_path() == store;
            const bool apiSettings =
                (file == settingsFile || file == backupSettingsFile) && kind != Kind::Token;
            const bool keyTable = file == "sqlserver/state.json" && kind == Kind::ApiKey;
            return inStore || apiSettings || keyTable;
        });
        // The findings are gathered over the whole audit and checked once, so a failure lists all
        // the places and not just the first.
        QVERIFY2(audit.findings().isEmpty(), qPrintable(audit.findings().join(QLatin1Char('\n'))));

        // The store's files show none of the record's fields, not even their names.
        QStringList plain = {QStringLiteral("config_data"),
                             QStringLiteral("serverName"),
                             QStringLiteral("jdupont"),
                             serverName,
                             sageUser,
                             QStringLiteral("BIJOU"),
                             QStringLiteral("quorvel")};
        // The audit lets the store hold secrets, so this is where its files are shown to be
        // unreadable as plain text. Only the top level is visited, and an entry that can't be
        // opened as a file fails the step.
        for (const auto& entry :
             std::filesystem::directory_iterator(machine_->root().userFolder() / "store")) {
            QFile file(QString::fromStdString(entry.path().string()));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            for (const QString& text : std::as_const(plain)) {
                QVERIFY2(!bytes.contains(text.toUtf8()), qPrintable(text));
            }
        }
    }
};

// The journey captures this process's standard output for its audit: QtTest
// reports on a copy of it made before.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    theme::apply(app);
    // Declared after the application, so it is destroyed first, along with any window it might
    // still hold.
    TestUserJourney suite;
    QStringList arguments = QApplication::arguments();
    // An output chosen on the command line is respected; the copy is used only when there is none.
    if (!arguments.contains(QStringLiteral("-o"))) {
        // The copy is made before qExec, so it keeps pointing at the original stream after
        // initTestCase redirects descriptor 1. If dup gives 5, QtTest is told to write plain text
        // to "/dev/fd/5".
        arguments << QStringLiteral("-o")
                  << QStringLiteral("/dev/fd/%1,txt").arg(::dup(STDOUT_FILENO));
    }
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&suite, arguments);
}
#include "user_journey_test.moc"
