// The configuration form's state on the simulated machine: its field tests,
// the opening with the record and the discovery, the file choice and the save
// against the stand-in sqlcmd, SQL Server, PowerShell and settings file.
#include "services/config_service.h"
#include "services/windows_service.h"
#include "support/admin_test_access.h"
#include "support/run_task.h"
#include "support/sql_fixture.h"
#include "support/stdout_capture.h"
#include "widgets/config_form_state.h"

#include <QPointer>
#include <QtTest>
#include <filesystem>

using test_support::runTask;
using Field = ConfigFormState::Field;
using namespace Qt::StringLiterals;

namespace {

const QString settingsFile = WindowsServiceManager::defaultInstallPath + u"\\appsettings.json"_s;
const QString commercialFile = u"C:\\Sage\\Societe.gcm"_s;
const QString accountingFile = u"C:\\Sage\\Societe.mae"_s;
// Looked for in the captured standard output to count how often the settings file was rewritten.
const QString settingsRewritten = u"Fichier appsettings.json mis à jour avec succès"_s;

// One emission of the form's notice signal, with its arguments kept for comparison.
struct Notice {
    QString text;
    ConfigFormState::NoticeKind kind;
    int durationMs;
};

// A form with what it tells the window and its opener collected.
struct Form {
    std::vector<AppConfig> saved;
    std::vector<Notice> notices;
    // Each sqlErrorsFound signal adds one entry here and one to sqlWarnings, so the same index in
    // both lists belongs to the same signal.
    std::vector<QStringList> sqlErrors;
    std::vector<QStringList> sqlWarnings;
    // What the next file choice answers; nullopt stands for a dialog closed without a choice.
    std::optional<QString> pickedFile;
    // When set, the choice throws and pickedFile is not used.
    bool pickRaises = false;
    // Becomes null by itself when a test deletes the state early, so the destructor's delete then
    // does nothing.
    QPointer<ConfigFormState> state;

    Form() {
        // Both callbacks and the connections below capture this Form's address. That is why the
        // Form can't be copied, and why it must outlive the state and every task still running for
        // it.
        state = new ConfigFormState(
            [this](const AppConfig& config) { saved.push_back(config); },
            [this](QString, QString) { return answerPick(pickedFile, pickRaises); });
        QObject::connect(
            state, &ConfigFormState::notice, state,
            [this](const QString& text, ConfigFormState::NoticeKind kind, int durationMs) {
                notices.push_back({text, kind, durationMs});
            });
        QObject::connect(state, &ConfigFormState::sqlErrorsFound, state,
                         [this](const QStringList& errors, const QStringList& warnings) {
                             sqlErrors.push_back(errors);
                             sqlWarnings.push_back(warnings);
                         });
    }
    ~Form() { delete state; }
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    ConfigFormState& operator*() const { return *state; }
    ConfigFormState* operator->() const { return state; }

    // The file dialog answers after a turn of the event loop, as a real one does.
    static QCoro::Task<std::optional<QString>> answerPick(std::optional<QString> path,
                                                          bool raises) {
        // The wait suspends the caller, which gives a test the time to delete the state between
        // the request and the answer. The path and the flag are taken by value, so the coroutine
        // works on its own copies after that wait.
        co_await platform::clock().sleep(std::chrono::milliseconds(1));
        if (raises) {
            throw AppError(u"Le dossier est illisible"_s);
        }
        co_return path;
    }
};

// Answers at once with no choice, for a form whose test never opens the file dialog.
QCoro::Task<std::optional<QString>> noDialog(QString, QString) {
    co_return std::nullopt;
}

// Runs the read to its end before returning. One test calls it from inside the save callback, so
// runTask is then nested in another runTask.
AppConfig storedRecord() {
    return runTask(ConfigService::getAppConfigData());
}

// The Sage company, both of its files, the API's install folder with its
// settings file, and a login that may use the company's database.
void prepareMachine(const test_support::TestMachine& machine, SqlFixture& sql) {
    // The database carries the base name of the .gcm file, Societe. A test that picks another .gcm
    // file adds a database named after that one.
    sql.addDatabase(u"Societe"_s, {u"db_datareader"_s, u"db_datawriter"_s, u"SAGE_USER"_s});
    machine.writeFile(commercialFile, "gcm");
    machine.writeFile(accountingFile, "mae");
    machine.writeFile(settingsFile, "{}");
}

// Gives every text field a value that passes its test, several of them edge cases: spaces around
// the port, the user and the server name, a leading space in a password, an empty accounting
// password and an empty SQL port. The save test checks how each ends up in the record. Call it
// after load(), which fills the same fields.
void fillValidForm(ConfigFormState& state) {
    state.setText(Field::HttpPort, u" 8080 "_s);
    state.setText(Field::HttpsPort, u"8443"_s);
    state.setText(Field::CommercialFile, commercialFile);
    state.setText(Field::CommercialUser, u" <Administrateur> "_s);
    state.setText(Field::CommercialPassword, u" secret gc"_s);
    state.setText(Field::AccountingFile, accountingFile);
    state.setText(Field::AccountingUser, u"Compta"_s);
    state.setText(Field::AccountingPassword, QString());
    state.setText(Field::ServerName, u" "_s + SqlFixture::server + u" "_s);
    state.setText(Field::DbUserId, SqlFixture::login);
    state.setText(Field::DbPassword, SqlFixture::password);
    state.setText(Field::DbPort, QString());
    // The domain is only tested while this switch is on, and turning it off empties the domain
    // field.
    state.setUseLettuceEncrypt(true);
    state.setText(Field::DomainName, u"api.exemple.fr"_s);
}

// Reads the rules straight from the simulated machine's folder. The file is absent as long as no
// rule was written, and the empty array lets callers compare sizes without a special case.
nlohmann::json firewallRules(const test_support::TestMachine& machine) {
    const auto file = machine.root().folder() / "firewall" / "rules.json";
    return std::filesystem::exists(file) ? nlohmann::json::parse(sim::readWholeFile(file))
                                         : nlohmann::json::array();
}

// Returns the message of every field in the order of the enum. The cast relies on the values of
// Field running from 0 to fieldCount - 1 without a gap.
QStringList messages(const ConfigFormState& state) {
    QStringList shown;
    for (int i = 0; i < ConfigFormState::fieldCount; ++i) {
        shown.append(state.message(static_cast<Field>(i)));
    }
    return shown;
}

// Replaces the fixture's instances. Without the clear, the one that the fixture sets up would also
// be discovered; an empty list leaves a server on which nothing is found.
void setInstances(SqlFixture& sql, const std::vector<std::string>& names) {
    sql.store().edit([&](sim::sql::ServerState& state) {
        state.instances.clear();
        for (const std::string& name : names) {
            sim::sql::addInstance(state, name);
        }
    });
}

} // namespace

// Each test that needs a machine declares it first, then the SQL fixture, then the form, so that
// destruction in reverse order ends the form while the others still exist. A task passed to
// runTask runs to its end; a task kept in a variable lets the test look at the form, or delete it,
// while the work is suspended.
class TestConfigFormState : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and data row. It drops the administrator
    // answer that the firewall test sets, which would otherwise carry over to the tests after it.
    void init() { AdminServiceTestAccess::forgetAnswer(); }

    // An empty expected message means that the text passes. The switch column matters for the
    // domain rows only.
    void fieldTests_data() {
        QTest::addColumn<Field>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("switchOn");
        QTest::addColumn<QString>("message");
        const QString required = u"Requis"_s;
        const QString badPort = u"Port invalide"_s;
        const QString badDomain = u"Veuillez entrer un nom de domaine valide (ex: exemple.com)"_s;
        QTest::newRow("http empty") << Field::HttpPort << QString() << false << required;
        // Emptiness is judged on the raw text: two spaces are not empty, so they give the invalid
        // port message and not the required one. Spaces around digits are accepted, as the " 8080
        // " row shows.
        QTest::newRow("http spaces only") << Field::HttpPort << u"  "_s << false << badPort;
        QTest::newRow("http letters") << Field::HttpPort << u"80a"_s << false << badPort;
        QTest::newRow("http inner space") << Field::HttpPort << u"8 0"_s << false << badPort;
        QTest::newRow("http zero") << Field::HttpPort << u"0"_s << false << badPort;
        QTest::newRow("http 65536") << Field::HttpPort << u"65536"_s << false << badPort;
        QTest::newRow("http 70000") << Field::HttpPort << u"70000"_s << false << badPort;
        // 4294967376 is 4294967296 + 80, so a conversion that kept only the low 32 bits would read
        // it as the valid port 80.
        QTest::newRow("http wraps to 80") << Field::HttpPort << u"4294967376"_s << false << badPort;
        QTest::newRow("http negative") << Field::HttpPort << u"-80"_s << false << badPort;
        // With the rows for 0 and 65536 above and 65535 below, this fixes the accepted range as 1
        // to 65535, both included.
        QTest::newRow("http 1") << Field::HttpPort << u"1"_s << false << QString();
        QTest::newRow("http around spaces") << Field::HttpPort << u" 8080 "_s << false << QString();
        QTest::newRow("https 65535") << Field::HttpsPort << u"65535"_s << false << QString();
        QTest::newRow("https empty") << Field::HttpsPort << QString() << false << required;
        // Unlike the two web ports, the SQL port may be left empty, and a save then stores 1433. A
        // single space is still an error.
        QTest::newRow("sql port empty") << Field::DbPort << QString() << false << QString();
        QTest::newRow("sql port spaces") << Field::DbPort << u" "_s << false << badPort;
        QTest::newRow("sql port 0") << Field::DbPort << u"0"_s << false << badPort;
        QTest::newRow("sql port 65536") << Field::DbPort << u"65536"_s << false << badPort;
        QTest::newRow("sql port 1433") << Field::DbPort << u"1433"_s << false << QString();
        QTest::newRow("gcm empty") << Field::CommercialFile << QString() << false
                                   << u"Veuillez sélectionner le fichier .gcm"_s;
        // The extension must end the path: this one contains .gcm but ends in .bak.
        QTest::newRow("gcm other extension")
            << Field::CommercialFile << u"C:\\S\\a.gcm.bak"_s << false
            << u"Le fichier doit avoir l'extension .gcm"_s;
        QTest::newRow("gcm upper case")
            << Field::CommercialFile << u"C:\\S\\A.GCM"_s << false << QString();
        QTest::newRow("mae empty") << Field::AccountingFile << QString() << false
                                   << u"Veuillez sélectionner le fichier .mae"_s;
        QTest::newRow("mae given a gcm") << Field::AccountingFile << u"C:\\S\\a.gcm"_s << false
                                         << u"Le fichier doit avoir l'extension .mae"_s;
        QTest::newRow("commercial user empty")
            << Field::CommercialUser << QString() << false << u"L'utilisateur est requis"_s;
        // Two spaces count as a user name here, because the required test looks for an empty text
        // without trimming it.
        QTest::newRow("accounting user spaces")
            << Field::AccountingUser << u"  "_s << false << QString();
        QTest::newRow("accounting user empty")
            << Field::AccountingUser << QString() << false << u"L'utilisateur est requis"_s;
        QTest::newRow("sage password empty")
            << Field::CommercialPassword << QString() << false << QString();
        QTest::newRow("server empty")
            << Field::ServerName << QString() << false << u"Le nom du serveur est requis"_s;
        QTest::newRow("sql user empty")
            << Field::DbUserId << QString() << false << u"Ce champ est requis"_s;
        QTest::newRow("sql password empty")
            << Field::DbPassword << QString() << false << u"Ce champ est requis"_s;
        // With the switch off the domain is not required; the same empty text with the switch on
        // is refused in the next row.
        QTest::newRow("domain switch off") << Field::DomainName << QString() << false << QString();
        QTest::newRow("domain empty") << Field::DomainName << QString() << true
                                      << u"Nom de domaine requis pour LettuceEncrypt"_s;
        // The first name is the shortest form covered: a label of one letter and an ending of two.
        // A label may end with a hyphen, as in x-.com, but the bad names below show that it may
        // not start with one.
        for (const QString& good :
             {u"a.bc"_s, u"example.com"_s, u"EXEMPLE.COM"_s, u"x-.com"_s, u"sub.example.co"_s}) {
            QTest::addRow("domain %s", qPrintable(good))
                << Field::DomainName << good << true << QString();
        }
        // An ending of one letter or of digits fails, and so do an empty label and an underscore.
        // Spaces around the name are not trimmed as they are for ports. The last name guards
        // against a pattern closed by $, which can also match just before a final line feed.
        for (const QString& bad :
             {u"a.b"_s, u"-bad.com"_s, u"example"_s, u"example.c"_s, u"a..com"_s, u"1.2.3.4"_s,
              u"exa_mple.com"_s, u" example.com"_s, u"example.com "_s, u"example.com\n"_s}) {
            QTest::addRow("domain '%s'", qPrintable(bad))
                << Field::DomainName << bad << true << badDomain;
        }
        // These two rows mark the limit of a label: 63 characters pass and 64 fail.
        QTest::newRow("domain label of 64")
            << Field::DomainName << QString(64, u'a') + u".com"_s << true << badDomain;
        QTest::newRow("domain label of 63")
            << Field::DomainName << QString(63, u'a') + u".com"_s << true << QString();
    }

    void fieldTests() {
        QFETCH(Field, field);
        QFETCH(QString, text);
        QFETCH(bool, switchOn);
        QFETCH(QString, message);
        // The test is a static function of the field, the text and the switch, so these rows need
        // neither a form nor a machine.
        QCOMPARE(ConfigFormState::validationMessage(field, text, switchOn), message);
    }

    // Without a SQL fixture the discovery ends with an empty list, which differs from nullopt, the
    // value while it is still running.
    void aRecordNeverStoredOpensWithTheDefaults() {
        test_support::TestMachine machine;
        Form form;

        runTask(form->load());

        QCOMPARE(form->text(Field::HttpPort), u"80"_s);
        QCOMPARE(form->text(Field::HttpsPort), u"443"_s);
        QCOMPARE(form->text(Field::DbPort), u"1433"_s);
        QCOMPARE(form->text(Field::CommercialFile), QString());
        QVERIFY(form->useLettuceEncrypt());
        QCOMPARE(form->serverNames(), std::optional<QStringList>(QStringList()));
        QCOMPARE(form->proposedServerName(), std::nullopt);
        QCOMPARE(form->text(Field::ServerName), QString());
        QVERIFY(form->serverSuggestions().isEmpty());
        // Required fields such as the commercial file are empty at this point, yet no message is
        // shown: opening the form does not run the field tests.
        QCOMPARE(messages(*form), QStringList(ConfigFormState::fieldCount, QString()));
    }

    void theStoredRecordFillsTheFields() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        // Only some members are set. The HTTPS port and the accounting user keep their initial
        // values, which must show as 443 and as an empty text.
        AppConfig stored;
        stored.quorvelHttpPort = 8080;
        stored.commercialConnectionFile = commercialFile;
        stored.commercialPassword = u" pw"_s;
        stored.serverName = u"AUTRE\\INST"_s;
        stored.dbPort = 1500;
        stored.useLettuceEncrypt = false;
        runTask(ConfigService::saveConfig(stored));
        Form form;

        runTask(form->load());

        QCOMPARE(form->text(Field::HttpPort), u"8080"_s);
        QCOMPARE(form->text(Field::HttpsPort), u"443"_s);
        QCOMPARE(form->text(Field::CommercialFile), commercialFile);
        QCOMPARE(form->text(Field::CommercialPassword), u" pw"_s);
        QCOMPARE(form->text(Field::AccountingUser), QString());
        QCOMPARE(form->text(Field::DbPort), u"1500"_s);
        QVERIFY(!form->useLettuceEncrypt());
        // A stored name is never replaced by a discovered one.
        QCOMPARE(form->serverNames(), std::optional<QStringList>(QStringList{SqlFixture::server}));
        QCOMPARE(form->text(Field::ServerName), u"AUTRE\\INST"_s);
        QCOMPARE(form->proposedServerName(), std::optional<QString>(u"AUTRE\\INST"_s));
    }

    void anUnreadableRecordIsReportedAndTheDiscoveryStillRuns() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        // Written directly to the store, because saveConfig could not produce a text that isn't
        // JSON.
        platform::store().write(ConfigService::storeKey, "{pas du json");
        Form form;

        runTask(form->load());

        QCOMPARE(form.notices.size(), 1u);
        QVERIFY2(form.notices[0].text.startsWith(u"Erreur: "_s), qPrintable(form.notices[0].text));
        QCOMPARE(form.notices[0].kind, ConfigFormState::NoticeKind::Failure);
        // The default 80 belongs to a record that was never stored; a record that can't be read
        // fills nothing in.
        QCOMPARE(form->text(Field::HttpPort), QString());
        QCOMPARE(form->serverNames(), std::optional<QStringList>(QStringList{SqlFixture::server}));
    }

    void withoutAStoredNameTheFirstDiscoveredReplacesWhatWasTyped() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        setInstances(sql, {"SQLEXPRESS", "MSSQLSERVER"});
        Form form;

        // Kept and not run to its end, to look at the form between its two stages. The record has
        // been read, so the proposed name is an empty text, while the discovery has not answered
        // and the list is nullopt.
        auto loading = form->load();
        QCOMPARE(form->proposedServerName(), std::optional<QString>(QString()));
        QCOMPARE(form->serverNames(), std::nullopt);
        // Typing during the search does not protect the field: with no stored name, the discovered
        // one overwrites it.
        form->setText(Field::ServerName, u"tapé pendant la recherche"_s);
        runTask(std::move(loading));

        // SQLEXPRESS was added first, yet the default instance MSSQLSERVER is proposed, under the
        // server's name alone.
        QCOMPARE(form->proposedServerName(), std::optional<QString>(u"SRV"_s));
        QCOMPARE(form->text(Field::ServerName), u"SRV"_s);
    }

    void suggestionsFollowTheServerText_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("suggested");
        // The order ignores case. By character code the capital S of SQLEXPRESS would come before
        // the small b and swap the last two names.
        QTest::newRow("empty: all, sorted")
            << QString() << QStringList{u"SRV"_s, u"SRV\\b"_s, u"SRV\\SQLEXPRESS"_s};
        QTest::newRow("spaces: all")
            << u"   "_s << QStringList{u"SRV"_s, u"SRV\\b"_s, u"SRV\\SQLEXPRESS"_s};
        // The text is searched anywhere in the name, without regard to case: sql is found after
        // the backslash of SRV\SQLEXPRESS.
        QTest::newRow("sql") << u"sql"_s << QStringList{u"SRV\\SQLEXPRESS"_s};
        QTest::newRow("upper case, spaces around") << u" SRV\\B "_s << QStringList{u"SRV\\b"_s};
        QTest::newRow("no match") << u"autre"_s << QStringList();
    }

    void suggestionsFollowTheServerText() {
        QFETCH(QString, typed);
        QFETCH(QStringList, suggested);
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        setInstances(sql, {"SQLEXPRESS", "MSSQLSERVER", "b"});
        Form form;
        runTask(form->load());

        // Set after the load, which puts the first discovered name in this field and would replace
        // the typed text.
        form->setText(Field::ServerName, typed);

        QCOMPARE(form->serverSuggestions(), suggested);
    }

    void discoveryThatFindsNothingLeavesTheServerEmpty() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        setInstances(sql, {});
        Form form;

        runTask(form->load());

        QCOMPARE(form->text(Field::ServerName), QString());
        // The proposal was an empty text while the search ran; once the search has found nothing
        // it becomes nullopt.
        QCOMPARE(form->proposedServerName(), std::nullopt);
        QVERIFY(form->serverSuggestions().isEmpty());
    }

    void turningTheSwitchOffEmptiesTheDomain() {
        test_support::TestMachine machine;
        Form form;
        runTask(form->load());
        form->setText(Field::DomainName, u"exemple.com"_s);

        // Switching off and on again shows that the text is really erased and not just hidden
        // while the switch is off.
        form->setUseLettuceEncrypt(false);
        form->setUseLettuceEncrypt(true);

        QCOMPARE(form->text(Field::DomainName), QString());
    }

    void passwordEyesToggleEachField() {
        Form form;
        for (const Field field :
             {Field::CommercialPassword, Field::AccountingPassword, Field::DbPassword}) {
            QVERIFY(!form->isPasswordShown(field));
        }
        // Only one of the three is toggled, so a flag shared between the password fields would
        // show up in the checks that follow.
        form->togglePasswordShown(Field::AccountingPassword);
        QVERIFY(form->isPasswordShown(Field::AccountingPassword));
        QVERIFY(!form->isPasswordShown(Field::CommercialPassword));
        QVERIFY(!form->isPasswordShown(Field::DbPassword));
        form->togglePasswordShown(Field::AccountingPassword);
        QVERIFY(!form->isPasswordShown(Field::AccountingPassword));
    }

    void aChosenFileReplacesTheTextAndIsTestedAtOnce() {
        test_support::TestMachine machine;
        Form form;
        // A file with the wrong extension is not refused: it goes into the field, and the message
        // appears without waiting for a save.
        form.pickedFile = u"C:\\Sage\\Societe.txt"_s;

        runTask(form->selectFile(ConfigFormState::SageFile::Commercial));
        QCOMPARE(form->text(Field::CommercialFile), u"C:\\Sage\\Societe.txt"_s);
        QCOMPARE(form->message(Field::CommercialFile), u"Le fichier doit avoir l'extension .gcm"_s);

        form.pickedFile = accountingFile;
        runTask(form->selectFile(ConfigFormState::SageFile::Accounting));
        QCOMPARE(form->text(Field::AccountingFile), accountingFile);
        QCOMPARE(form->message(Field::AccountingFile), QString());

        // A dialog closed without a choice keeps the earlier path. It sends no notice either,
        // since the failure below is the only one counted.
        form.pickedFile.reset();
        runTask(form->selectFile(ConfigFormState::SageFile::Accounting));
        QCOMPARE(form->text(Field::AccountingFile), accountingFile);

        // The exception must end inside selectFile; if it came out through the task, the test
        // would stop here instead of finding a notice.
        form.pickRaises = true;
        runTask(form->selectFile(ConfigFormState::SageFile::Accounting));
        QCOMPARE(form->text(Field::AccountingFile), accountingFile);
        QCOMPARE(form.notices.size(), 1u);
        QCOMPARE(form.notices[0].text,
                 u"Erreur lors de la sélection du fichier: Exception: Le dossier est illisible"_s);
        QCOMPARE(form.notices[0].kind, ConfigFormState::NoticeKind::Failure);
        QCOMPARE(form.notices[0].durationMs, 4000);
    }

    void aFailedFieldTestStopsTheSaveBeforeAnything() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        prepareMachine(machine, sql);
        Form form;
        runTask(form->load());
        fillValidForm(*form);
        // Two fields are wrong at the same time, and both must show their message: the tests do
        // not stop at the first failure.
        form->setText(Field::HttpPort, u"70000"_s);
        form->setText(Field::DomainName, u"exemple"_s);

        runTask(form->save());

        QCOMPARE(form->message(Field::HttpPort), u"Port invalide"_s);
        QCOMPARE(form->message(Field::DomainName),
                 u"Veuillez entrer un nom de domaine valide (ex: exemple.com)"_s);
        QCOMPARE(form->message(Field::HttpsPort), QString());
        QVERIFY(!form->isSaving());
        QVERIFY(!platform::store().read(ConfigService::storeKey));
        QVERIFY(sql.runsOf("sqlcmd").size() == 1); // the discovery's listing only
        QVERIFY(form.notices.empty());
        QVERIFY(form.saved.empty());
    }

    void aSaveStoresRewritesOpensTheFirewallAndCallsBackOnce() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        prepareMachine(machine, sql);
        Form form;
        runTask(form->load());
        fillValidForm(*form);

        // Started after the load, so that only what the save prints is counted.
        StdoutCapture output;
        auto saving = form->save();
        // The task has not been run yet, but save() marks the form as busy before it first
        // suspends, so the flag is already visible to the caller.
        QVERIFY(form->isSaving());
        runTask(std::move(saving));
        const QString printed = QString::fromUtf8(output.text());

        QCOMPARE(form.saved.size(), 1u);
        const AppConfig record = storedRecord();
        QCOMPARE(form.saved[0], record);
        QCOMPARE(record.quorvelHttpPort, 8080);
        QCOMPARE(record.quorvelHttpsPort, 8443);
        // The user name loses the spaces around it, while the password below keeps its leading
        // space, where a space may be part of the secret.
        QCOMPARE(record.commercialUser, u"<Administrateur>"_s);
        QCOMPARE(record.commercialPassword, u" secret gc"_s);
        // An empty password field is stored as no value and not as an empty text.
        QCOMPARE(record.accountingPassword, std::nullopt);
        QCOMPARE(record.serverName, SqlFixture::server);
        QCOMPARE(record.dbPassword, SqlFixture::password);
        // The SQL port was left empty, so this is the default taking its place.
        QCOMPARE(record.dbPort, 1433);
        QVERIFY(record.useLettuceEncrypt);
        QCOMPARE(record.domainName, u"api.exemple.fr"_s);
        QVERIFY(record.configDone);
        // A single successful save prints this line twice, so a change in the number of rewrites
        // makes the test fail.
        QCOMPARE(printed.count(settingsRewritten), 2);
        const auto settings = nlohmann::json::parse(machine.readFile(settingsFile).toStdString());
        QCOMPARE(settings.at("Service").at("portHttp"), 8080);
        QCOMPARE(settings.at("LettuceEncrypt").at("DomainNames"),
                 nlohmann::json::array({"api.exemple.fr"}));
        const nlohmann::json rules = firewallRules(machine);
        QCOMPARE(rules.size(), 1u);
        // Both ports share one rule and are written as strings, whereas the settings file holds
        // the HTTP port as a number.
        QCOMPARE(rules[0].at("localPort"), nlohmann::json::array({"8080", "8443"}));
        // prepareMachine creates only Societe, so this database was created in the course of the
        // save.
        QVERIFY(sql.databaseExists(u"talvora_solutions"_s));
        QVERIFY(!form->isSaving());
        QCOMPARE(form.notices.size(), 1u);
        QCOMPARE(form.notices[0].text, u"Configuration sauvegardée avec succès"_s);
        QCOMPARE(form.notices[0].kind, ConfigFormState::NoticeKind::Success);
        QCOMPARE(form.notices[0].durationMs, 4000);
        QVERIFY(form.sqlErrors.empty());
    }

    void theCallbackRunsAfterTheRecordIsStoredAndTheSettingsRewritten() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        prepareMachine(machine, sql);
        // Declared before the state because its callback writes to them by reference. The store
        // and the file are read inside the callback: the same checks after the save would pass
        // even if the callback had run too early.
        std::optional<AppConfig> storedAtCallback;
        QByteArray settingsAtCallback;
        ConfigFormState state(
            [&](const AppConfig&) {
                storedAtCallback = storedRecord();
                settingsAtCallback = machine.readFile(settingsFile);
            },
            noDialog);
        runTask(state.load());
        fillValidForm(state);

        runTask(state.save());

        QVERIFY(storedAtCallback);
        QCOMPARE(storedAtCallback->serverName, SqlFixture::server);
        QVERIFY(settingsAtCallback.contains("\"portHttps\": 8443"));
    }

    void sqlErrorsOpenTheDialogAndStoreNothing() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        prepareMachine(machine, sql);
        Form form;
        runTask(form->load());
        fillValidForm(*form);
        // Changed after the load so that the discovery can't replace it with a name that exists.
        form->setText(Field::ServerName, u"SRV\\ABSENT"_s);

        runTask(form->save());

        QCOMPARE(form.sqlErrors.size(), 1u);
        QCOMPARE(form.sqlErrors[0].size(), 1);
        QVERIFY2(
            form.sqlErrors[0][0].startsWith(u"❌ Impossible de se connecter au serveur SQL: "_s),
            qPrintable(form.sqlErrors[0][0]));
        QVERIFY(form.sqlWarnings[0].isEmpty());
        QVERIFY(!form->isSaving());
        QVERIFY(form.saved.empty());
        // SQL errors are told through their own signal only, without a notice beside it.
        QVERIFY(form.notices.empty());
        // The SQL check comes before any writing: neither the record nor the settings file has
        // changed.
        QVERIFY(!platform::store().read(ConfigService::storeKey));
        QCOMPARE(machine.readFile(settingsFile), QByteArray("{}"));
        QCOMPARE(form->text(Field::ServerName), u"SRV\\ABSENT"_s);
    }

    void sqlWarningsCarryTheErrors() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        prepareMachine(machine, sql);
        // Unlike the Societe database, this one lacks the SAGE_USER role and is given 120 as its
        // last argument. Two errors are expected.
        sql.addDatabase(u"Autre"_s, {u"db_datareader"_s, u"db_datawriter"_s}, 120);
        machine.writeFile(u"C:\\Sage\\Autre.gcm"_s, "gcm");
        Form form;
        runTask(form->load());
        fillValidForm(*form);
        form->setText(Field::CommercialFile, u"C:\\Sage\\Autre.gcm"_s);

        runTask(form->save());

        QCOMPARE(form.sqlErrors.size(), 1u);
        QCOMPARE(form.sqlErrors[0].size(), 2);
        // The warnings report work already done: the missing database is created during the check
        // and stays, even though the errors then stop the save.
        QCOMPARE(
            form.sqlWarnings[0],
            (QStringList{
                u"⚠️ La base de données talvora_solutions n'existe pas. Création automatique..."_s,
                u"✓ Base de données talvora_solutions créée avec succès"_s}));
        QVERIFY(form.saved.empty());
    }

    void aMissingSageFileIsRefusedAndNamed() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        prepareMachine(machine, sql);
        Form form;
        runTask(form->load());
        fillValidForm(*form);
        // The extension is right, so the field test passes, and the save itself finds that the
        // file is missing.
        form->setText(Field::AccountingFile, u"C:\\Sage\\Absente.mae"_s);

        runTask(form->save());

        QCOMPARE(form.notices.size(), 1u);
        QCOMPARE(form.notices[0].text, u"Erreur: Exception: Configuration invalide"_s);
        QCOMPARE(form.notices[0].kind, ConfigFormState::NoticeKind::Failure);
        QCOMPARE(form.notices[0].durationMs, 5000);
        // The message is set on the field at fault only; the commercial file exists and keeps an
        // empty one.
        QCOMPARE(form->message(Field::AccountingFile), u"Ce fichier n'existe pas"_s);
        QCOMPARE(form->message(Field::CommercialFile), QString());
        QCOMPARE(form->text(Field::AccountingFile), u"C:\\Sage\\Absente.mae"_s);
        QVERIFY(form.saved.empty());
        QVERIFY(form.sqlErrors.empty());
        QVERIFY(!form->isSaving());
    }

    void aRefusedSettingsFileIsReportedAndTheInputKept() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        prepareMachine(machine, sql);
        // Standard JSON has no comments, so this file can't be parsed and the rewriting is
        // refused.
        machine.writeFile(settingsFile, "// commentaire\n{}");
        Form form;
        runTask(form->load());
        fillValidForm(*form);

        runTask(form->save());

        QCOMPARE(form.notices.size(), 1u);
        // Only the start is compared, because what follows describes the parsing failure itself.
        // Each layer the error passes through adds its own prefix.
        QVERIFY2(
            form.notices[0].text.startsWith(
                u"Erreur: Exception: Erreur lors de la sauvegarde de la configuration: Exception: "
                u"Erreur lors de la mise à jour de appsettings.json: "_s),
            qPrintable(form.notices[0].text));
        QCOMPARE(form.notices[0].kind, ConfigFormState::NoticeKind::Failure);
        // The record is stored before the settings file is rewritten, and the failure does not
        // undo it. The callback, however, is not called.
        QCOMPARE(storedRecord().serverName, SqlFixture::server);
        QVERIFY(form.saved.empty());
        QVERIFY(!form->isSaving());
        QCOMPARE(form->text(Field::DomainName), u"api.exemple.fr"_s);
        // The form keeps the text exactly as typed, with its spaces; trimming applies to the
        // record only.
        QCOMPARE(form->text(Field::HttpPort), u" 8080 "_s);
    }

    void aRefusedFirewallRuleIsReportedAfterTheRecordIsStored() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        prepareMachine(machine, sql);
        // Installed outside Program Files, so that a standard user may write the
        // settings file and only the firewall refuses.
        machine.registerService(QStringLiteral("TalvoraQuorvel"),
                                QStringLiteral("C:\\Talvora\\talvora-api\\Quorvel.exe"));
        machine.writeFile(u"C:\\Talvora\\talvora-api\\appsettings.json"_s,
                          machine.readFile(settingsFile));
        // The two settings disagree on purpose: the application is told that it is an
        // administrator, while the simulated machine refuses. The save therefore gets as far as
        // creating the rule and fails there.
        AdminServiceTestAccess::setAnswer(true);
        machine.setAdministrator(false);
        Form form;
        runTask(form->load());
        fillValidForm(*form);

        runTask(form->save());

        QCOMPARE(form.notices.size(), 1u);
        QCOMPARE(form.notices[0].text,
                 u"Erreur: Exception: Exception création/mise à jour règle pare-feu: "
                 u"Exception: Échec de la création de la règle pare-feu (code 1)\n"
                 u"New-NetFirewallRule : Accès refusé.\n"
                 u"Exécutez cette application avec des privilèges administrateur."_s);
        // The firewall comes last. The record and the settings file already hold the new port when
        // the rule is refused, and only the callback and the success notice are withheld.
        QCOMPARE(storedRecord().quorvelHttpPort, 8080);
        QVERIFY(machine.readFile(u"C:\\Talvora\\talvora-api\\appsettings.json"_s)
                    .contains("\"portHttp\": 8080"));
        QVERIFY(form.saved.empty());
        QVERIFY(!form->isSaving());
    }

    void aSecondSaveIsRefusedWhileOneRuns() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        prepareMachine(machine, sql);
        Form form;
        runTask(form->load());
        fillValidForm(*form);

        // Suspended but not finished, so the second call finds a save in progress and must return
        // without starting another.
        auto first = form->save();
        runTask(form->save());
        runTask(std::move(first));

        // One entry proves that the second call neither saved by itself nor made the first one
        // report twice.
        QCOMPARE(form.saved.size(), 1u);
    }

    void lateResultsAfterTheFormClosedChangeNothing() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        prepareMachine(machine, sql);

        // In each of the three cases the state is deleted while its task is suspended, but the
        // Form around it lives on, so late callbacks still have lists to write to. The task must
        // notice that the state is gone before touching it again.
        Form discovering;
        auto loading = discovering->load();
        delete discovering.state;
        runTask(std::move(loading));

        Form picking;
        picking.pickedFile = commercialFile;
        auto selecting = picking->selectFile(ConfigFormState::SageFile::Commercial);
        delete picking.state;
        runTask(std::move(selecting));

        Form saving;
        // This load runs to its end, so that the save is the only work interrupted by the
        // deletion.
        runTask(saving->load());
        fillValidForm(*saving);
        auto save = saving->save();
        delete saving.state;
        runTask(std::move(save));
        // The record had passed its tests: it is stored and the opener told,
        // but the closed form shows nothing.
        QCOMPARE(saving.saved.size(), 1u);
        QVERIFY(saving.notices.empty());
        QCOMPARE(storedRecord().serverName, SqlFixture::server);
    }
};

// The state needs an event loop but no widgets, so a QCoreApplication is enough and no display is
// required.
QTEST_GUILESS_MAIN(TestConfigFormState)
#include "config_form_state_test.moc"
