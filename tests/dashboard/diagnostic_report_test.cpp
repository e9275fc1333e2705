// The diagnostic report on the simulated machine with the stand-in API
// running: what each entry of the archive says, where it is written and
// under which name, and that none of the secrets planted in the record, the
// settings file, the key table and the error log reaches it.
#include "dashboard_machine.h"
#include "platform/sim/sim_event_log.h"
#include "providers/auth_provider.h"
#include "services/app_settings_service.h"
#include "services/config_service.h"
#include "services/report/diagnostic_report_service.h"
#include "services/report/secret_masking.h"
#include "services/sql/last_sql_validation.h"
#include "services/util/json_text.h"
#include "services/windows_service.h"
#include "state_recorder.h"
#include "support/admin_test_access.h"
#include "support/installed_clock.h"
#include "support/run_task.h"
#include "support/scaled_clock.h"
#include "support/zip_entries.h"

#include <QtTest>
#include <memory>

using test_support::InstalledClock;
using test_support::runTask;
using namespace std::chrono_literals;

namespace {

// The values differ from one another, so a hit in the final sweep points to the one source that
// leaked. A secret added here counts for nothing until secrets() lists it too.
const QString accountPassword = QStringLiteral("Compte-Secret-1");
const QString token = QStringLiteral("jeton.secret.2");
const QString commercialPassword = QStringLiteral("Gescom-Secret-3");
const QString accountingPassword = QStringLiteral("Compta-Secret-4");
const QString signingKey = QStringLiteral("cle-de-signature-5");
const QString apiKey = QStringLiteral("cle-admin-6");
const QString leakedInTheLog = QStringLiteral("Fuite-7");
const QString leakedInAValidation = QStringLiteral("Fuite-8");
const QString desktop = QStringLiteral("C:\\Users\\technicien\\Desktop");

QString today() {
    return QDate::currentDate().toString(Qt::ISODate);
}

} // namespace

class DiagnosticReportTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DashboardMachine> dashboard_;

    // Every planted secret, with the entries it may appear in (none).
    QStringList secrets() const {
        // SqlFixture::password is listed because the connection string in the settings carries the
        // login of the SQL fixture and a password beside it.
        return {
            accountPassword, token,  commercialPassword, accountingPassword, SqlFixture::password,
            signingKey,      apiKey, leakedInTheLog,     leakedInAValidation};
    }

    // Where a report of today goes, on this machine, the attempt's suffix aside.
    QString reportPath(const QString& suffix = QString()) const {
        const QString computer = QString::fromStdString(
            dashboard_->machine.root().settings().at("computerName").get<std::string>());
        return desktop + QStringLiteral("\\Diagnostic Talvora ") + computer + QLatin1Char(' ') +
               today() + suffix + QStringLiteral(".zip");
    }

    QString reportNow(const DashboardFacts& facts = {}) {
        return runTask(DiagnosticReportService::createReport(facts), 60s);
    }

    // reportPath is a Windows path inside the simulated machine, so hostPath turns it into the
    // real file's path first. The map orders the entries by name, which the comparison of the name
    // list relies on.
    std::map<QString, QByteArray> entriesOf(const QString& reportPath) const {
        return test_support::zipEntries(dashboard_->machine.hostPath(reportPath));
    }

private slots:
    void init() {
        dashboard_ = std::make_unique<DashboardMachine>();
        // The answer is reached through a static call and not through the machine, so building a
        // new machine is not enough to forget it between tests.
        AdminServiceTestAccess::forgetAnswer();
    }

    void cleanup() {
        // Tool runs still going work on the machine, so they are drained before it is destroyed.
        DashboardMachine::drainToolRuns();
        dashboard_.reset();
    }

    // Order matters: the sources are filled first, then the dashboard loads, then the report is
    // made. The checks go entry by entry, then across all entries for the secrets.
    void theReportTellsTheMachineTheServiceAndTheDashboardWithoutASecret() {
        dashboard_->storeConfig(true);
        dashboard_->installSage(11);
        dashboard_->installObjetsMetiers(11);
        dashboard_->installApi(QStringLiteral("1.4.0"));
        dashboard_->addApiKey(QStringLiteral("Admin"), apiKey);
        // Starts from the stored record and not from an empty AppConfig, so the fields not set
        // here, such as the HTTPS port compared further down, keep their values.
        AppConfig config = runTask(ConfigService::getAppConfigData());
        config.userIdentifier = QStringLiteral("jdupont");
        config.userMail = QStringLiteral("jean@exemple.fr");
        config.userPassword = accountPassword;
        config.userToken = token;
        config.commercialPassword = commercialPassword;
        config.accountingPassword = accountingPassword;
        runTask(ConfigService::saveConfig(config));
        nlohmann::ordered_json settings = runTask(AppSettingsService::readAppSettings());
        settings["Jwt"] = {{"SigningKey", signingKey.toStdString()}, {"Issuer", "Quorvel"}};
        // Pwd holds a number: masking goes by the name of the key, so 4242 has to come out as the
        // string *** just as a text value does.
        settings["Smtp"] = {{"Pwd", 4242}, {"Host", "smtp.exemple.fr"}};
        runTask(AppSettingsService::writeAppSettings(settings));
        {
            InstalledClock<ScaledClock> clock;
            QVERIFY(runTask(WindowsServiceManager::startService(), 60s).succeeded);
        }
        // Two kinds of leak. The first password follows Password= and can be found by its form
        // alone. The second stands in a sentence with no key before it, so it can be masked only
        // because its value is known from elsewhere, here the account password in the record.
        dashboard_->writeErrorLog(
            QStringLiteral("2026-12-15 09:41:03 [ERR] Connexion refusée: Data Source=srv;"
                           "Password=%1;User ID=quorvel\n"
                           "2026-12-15 09:41:04 [ERR] mot de passe %2 refusé\n")
                .arg(leakedInTheLog, accountPassword)
                .toUtf8());
        // Ten minutes ago lies inside the 24 hours the report counts, so this crash is the 1
        // expected in the restart line of service.txt.
        sim::reportServiceCrash(dashboard_->machine.root(),
                                {"TalvoraQuorvel", "Talvora Quorvel Service", 1,
                                 std::pair{5000U, std::size_t{1}},
                                 std::chrono::system_clock::now() - 10min});
        // A failed validation with one error and one warning. The test stores the leaked password
        // nowhere else, so no list of known values can find it; the Pwd= in front has to be
        // enough.
        last_sql_validation::keep(
            {false,
             {QStringLiteral("❌ Impossible de se connecter au serveur SQL: Pwd=") +
              leakedInAValidation},
             {QStringLiteral("⚠️ La base de données talvora_solutions n'existe pas.")}});
        AuthProvider auth;
        StateRecorder recorder;
        // The state has to finish its load before dashboardFacts is read, because the lines of
        // actualisation.txt are checked against what that load found.
        HomeScreenState state(auth, recorder.hooks());
        runTask(state.loadInitialData(), 60s);

        const QString path = reportNow(state.dashboardFacts());

        QCOMPARE(path, reportPath());
        const std::map<QString, QByteArray> entries = entriesOf(path);
        QStringList names;
        for (const auto& [name, content] : entries) {
            names << name;
        }
        // The names come out sorted because std::map iterates in key order. QCOMPARE leaves the
        // test on a mismatch, so the at() calls below find their entries.
        QCOMPARE(names, (QStringList{
                            QStringLiteral("actualisation.txt"), QStringLiteral("appsettings.json"),
                            QStringLiteral("errors_and_above.log"), QStringLiteral("service.txt"),
                            QStringLiteral("sql-server.txt"), QStringLiteral("versions.txt")}));

        const QString versions = QString::fromUtf8(entries.at(QStringLiteral("versions.txt")));
        // The computer is the part of the SQL server's name before the backslash: HOST\INSTANCE
        // gives HOST.
        for (const QString& line :
             {QStringLiteral("Ordinateur : ") + SqlFixture::server.section(QLatin1Char('\\'), 0, 0),
              QStringLiteral("Talvora Manager : ") + QStringLiteral(TALVORA_PRODUCT_VERSION),
              QStringLiteral("API Quorvel (version.txt) : 1.4.0"),
              QStringLiteral("Windows : Windows 11 Pro 23H2 (version 10.0.22631.4602)"),
              QStringLiteral("  Sage 100 Gestion Commerciale 11.00"),
              QStringLiteral("Objets Métiers : 11")}) {
            QVERIFY2(versions.contains(line), qPrintable(line + QStringLiteral("\n") + versions));
        }

        const QString service = QString::fromUtf8(entries.at(QStringLiteral("service.txt")));
        for (const QString& line :
             {QStringLiteral("SERVICE_NAME       : TalvoraQuorvel"),
              QStringLiteral("START_TYPE         : 3"),
              QStringLiteral("État : En cours (processus "),
              QStringLiteral("défaillance 1 : redémarrer le service après 5000 ms"),
              QStringLiteral("défaillance 3 : redémarrer le service après 30000 ms"),
              QStringLiteral("compteur remis à zéro après 86400 s"),
              QStringLiteral("Redémarrages sur 24 h (journal système) : 1")}) {
            QVERIFY2(service.contains(line), qPrintable(line + QStringLiteral("\n") + service));
        }

        const nlohmann::ordered_json masked =
            parseStrictJson(entries.at(QStringLiteral("appsettings.json")));
        QCOMPARE(masked["Account"]["password"], "***");
        QCOMPARE(masked["Account"]["mail"], "jean@exemple.fr");
        QCOMPARE(masked["SageConfiguration"]["cialPassword"], "***");
        QCOMPARE(masked["SageConfiguration"]["cptaPassword"], "***");
        QCOMPARE(masked["Jwt"]["SigningKey"], "***");
        QCOMPARE(masked["Jwt"]["Issuer"], "Quorvel");
        QCOMPARE(masked["Smtp"]["Pwd"], "***");
        QCOMPARE(masked["Logging"]["LogLevel"]["Default"], "Information");
        QCOMPARE(masked["Service"]["portHttps"], *config.quorvelHttpsPort);
        // The name AppDbContext does not mark a secret, so here only the password inside the value
        // is replaced; the login before it must survive.
        const QString connection =
            QString::fromStdString(masked["ConnectionStrings"]["AppDbContext"].get<std::string>());
        QVERIFY2(connection.contains(QStringLiteral(";User ID=") + SqlFixture::login +
                                     QStringLiteral(";Password=***;")),
                 qPrintable(connection));

        const QString log = QString::fromUtf8(entries.at(QStringLiteral("errors_and_above.log")));
        QVERIFY(log.contains(QStringLiteral("Data Source=srv;Password=***;User ID=quorvel")));
        QVERIFY(log.contains(QStringLiteral("mot de passe *** refusé")));

        const QString sql = QString::fromUtf8(entries.at(QStringLiteral("sql-server.txt")));
        QVERIFY2(sql.contains(SqlFixture::server), qPrintable(sql));
        QVERIFY(sql.contains(QStringLiteral(": erreurs")));
        QVERIFY(
            sql.contains(QStringLiteral("❌ Impossible de se connecter au serveur SQL: Pwd=***")));
        QVERIFY(sql.contains(QStringLiteral("talvora_solutions n'existe pas")));

        const QString refresh = QString::fromUtf8(entries.at(QStringLiteral("actualisation.txt")));
        for (const QString& line : {QStringLiteral("Dernière actualisation complète, commencée le"),
                                    QStringLiteral("  Statut du service : En cours ("),
                                    QStringLiteral("  Clés API : 1 clé(s) ("),
                                    QStringLiteral("  Version installée de l'API : 1.4.0 ("),
                                    QStringLiteral("  Programmes Sage : 11 (")}) {
            QVERIFY2(refresh.contains(line), qPrintable(line + QStringLiteral("\n") + refresh));
        }

        // Searches the entries as raw bytes, whatever their format, so a secret is caught even in
        // a place none of the checks above looks at.
        for (const auto& [name, content] : entries) {
            for (const QString& secret : secrets()) {
                // A second form of the secret, two bytes per UTF-16 unit, for text written in wide
                // characters, which the UTF-8 search would miss: 8 characters give 16 bytes. The
                // size has to be passed explicitly, since the bytes contain zeros and the array
                // would otherwise end at the first one.
                const QByteArray utf16(reinterpret_cast<const char*>(secret.utf16()),
                                       secret.size() * 2);
                QVERIFY2(!content.contains(secret.toUtf8()) && !content.contains(utf16),
                         qPrintable(name + QStringLiteral(": ") + secret));
            }
        }
    }

    void aLongLogGivesItsLastMegabytesFromALineStart() {
        QByteArray log;
        // Builds just over 6 MiB (6 << 20 is 6291456 bytes). The running number makes each line
        // different, so a tail with lines missing or repeated would not match the end of the log.
        for (int line = 0; log.size() < 6 << 20; ++line) {
            log += "2026-12-15 09:41:03 [ERR] requête " + QByteArray::number(line) +
                   " : délai dépassé\n";
        }
        dashboard_->writeErrorLog(log);

        const std::map<QString, QByteArray> entries = entriesOf(reportNow());

        const QByteArray tail = entries.at(QStringLiteral("errors_and_above.log"));
        // The limit is 4 << 20, or 4194304 bytes. Cutting at a line start drops the rest of the
        // line the limit falls in, and a line is far shorter than 200 bytes, so the tail has to
        // lie between 4194105 and 4194304 bytes.
        QVERIFY(tail.size() <= 4 << 20);
        QVERIFY(tail.size() > (4 << 20) - 200);
        QVERIFY(tail.startsWith("2026-12-15 09:41:03 [ERR] requête "));
        QVERIFY(log.endsWith(tail));
        QVERIFY(QString::fromUtf8(entries.at(QStringLiteral("service.txt")))
                    .contains(QStringLiteral("Journal d'erreurs : 6,0 Mo, dont les 4,0 Mo "
                                             "derniers joints")));
    }

    // Masking by key name needs a parsed document. A file that cannot be parsed is therefore
    // replaced by the reason, under the same entry name, instead of being copied with its secrets.
    void aSettingsFileThatIsNoJsonIsLeftOut() {
        dashboard_->installApi(QStringLiteral("1.4.0"));
        dashboard_->machine.writeFile(
            DashboardMachine::installFolder + QStringLiteral("\\appsettings.json"),
            QStringLiteral("// commentaire\n{\"Account\": {\"password\": \"%1\"}}")
                .arg(accountPassword)
                .toUtf8());

        const QByteArray settings = entriesOf(reportNow()).at(QStringLiteral("appsettings.json"));

        QVERIFY2(settings.startsWith("appsettings.json illisible, non joint : "),
                 settings.constData());
        QVERIFY(!settings.contains(accountPassword.toUtf8()));
    }

    // Both reports are made on the same day, so the second finds the first name taken and moves to
    // (2); the last two checks show that both archives are there.
    void laterReportsOfTheDayTakeTheNextName() {
        const QString first = reportNow();
        const QString second = reportNow();

        QCOMPARE(first, reportPath());
        QCOMPARE(second, reportPath(QStringLiteral(" (2)")));
        QVERIFY(dashboard_->machine.exists(first));
        QVERIFY(dashboard_->machine.exists(second));
    }

    void theNameHoldsTheComputerAndTheDay_data() {
        QTest::addColumn<QString>("computer");
        QTest::addColumn<int>("attempt");
        QTest::addColumn<QString>("name");
        QTest::newRow("first") << QStringLiteral("BOUTIQUE-LYON") << 1
                               << QStringLiteral("Diagnostic Talvora BOUTIQUE-LYON 2026-12-15.zip");
        QTest::newRow("third") << QStringLiteral("BOUTIQUE-LYON") << 3
                               << QStringLiteral(
                                      "Diagnostic Talvora BOUTIQUE-LYON 2026-12-15 (3).zip");
        // The colon, the slash and the asterisk each become a hyphen, so PC:1/2* turns into
        // PC-1-2-.
        QTest::newRow("characters Windows refuses")
            << QStringLiteral("PC:1/2*") << 1
            << QStringLiteral("Diagnostic Talvora PC-1-2- 2026-12-15.zip");
    }
    void theNameHoldsTheComputerAndTheDay() {
        QFETCH(QString, computer);
        QFETCH(int, attempt);
        QFETCH(QString, name);
        QCOMPARE(DiagnosticReportService::reportFileName(computer, QDate(2026, 12, 15), attempt),
                 name);
    }

    void secretNamesAreRecognised_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("secret");
        // Case does not matter and the telling word may follow another, as in cialPassword; keys
        // shows that the plural counts.
        for (const char* key : {"password", "cialPassword", "Pwd", "ApiKey", "SigningKey", "Token",
                                "ClientSecret", "Credentials", "keys"}) {
            QTest::newRow(key) << QString::fromLatin1(key) << true;
        }
        // Keyboard begins with the same letters as key and has to stay readable, so a plain search
        // for key inside the name would not do.
        for (const char* key : {"mail", "identifier", "portHttps", "DomainNames", "LogLevel",
                                "AcceptTermsOfService", "Keyboard"}) {
            QTest::newRow(key) << QString::fromLatin1(key) << false;
        }
    }
    void secretNamesAreRecognised() {
        QFETCH(QString, key);
        QFETCH(bool, secret);
        QCOMPARE(secret_masking::isSecretName(key), secret);
    }

    void connectionStringPasswordsAreMasked_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masked");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("plain") << QStringLiteral("Data Source=x;Password=abc;User ID=u")
                               << QStringLiteral("Data Source=x;Password=***;User ID=u")
                               << QStringList{QStringLiteral("abc")};
        QTest::newRow("Pwd, last")
            << QStringLiteral("Server=x;Pwd=abc") << QStringLiteral("Server=x;Pwd=***")
            << QStringList{QStringLiteral("abc")};
        // Inside quotes the semicolon does not end the value and a doubled quote does not close
        // it, so the whole of "a;b""c" is replaced. It is reported twice, with and without its
        // outer quotes; the doubled quote inside stays doubled.
        QTest::newRow("quoted with a semicolon")
            << QStringLiteral("password = \"a;b\"\"c\";x=1") << QStringLiteral("password = ***;x=1")
            << QStringList{QStringLiteral("\"a;b\"\"c\""), QStringLiteral("a;b\"\"c")};
        // An empty value is left as it is and not reported: an empty string in the list would
        // match everywhere when searched for.
        QTest::newRow("empty") << QStringLiteral("Password=;x=1") << QStringLiteral("Password=;x=1")
                               << QStringList{};
        QTest::newRow("none") << QStringLiteral("mot de passe refusé")
                              << QStringLiteral("mot de passe refusé") << QStringList{};
    }
    void connectionStringPasswordsAreMasked() {
        QFETCH(QString, text);
        QFETCH(QString, masked);
        QFETCH(QStringList, found);
        QStringList passwords;
        QCOMPARE(secret_masking::maskConnectionStringPasswords(text, &passwords), masked);
        QCOMPARE(passwords, found);
    }
};

QTEST_MAIN(DiagnosticReportTest)
#include "diagnostic_report_test.moc"
