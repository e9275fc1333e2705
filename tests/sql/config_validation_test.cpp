// Validation of a configuration: the record and its Sage files, then the SQL
// side against the simulated server, with the exact messages the user reads.
#include "platform/platform.h"
#include "scripted_sqlcmd.h"
#include "services/config_service.h"
#include "support/run_task.h"
#include "support/sql_fixture.h"

#include <QtTest>

using test_support::runTask;
using namespace Qt::StringLiterals;

namespace {

const QString sageUserMissing = QStringLiteral(
    "❌ Rôle \"SAGE_USER\" manquant dans la base de données \"Societe\"\n"
    "\n"
    "   🔧 Ce rôle est nécessaire pour que l'API puisse interagir avec Sage.\n"
    "   Son absence est généralement due à une installation incomplète de Sage.\n"
    "\n"
    "   📌 Solutions possibles:\n"
    "   1. Réinstallez correctement Sage sur votre serveur\n"
    "   2. Exécutez le script de configuration Sage fourni avec votre installation\n"
    "   3. Contactez votre support Sage pour obtenir le script de création du rôle\n"
    "\n"
    "   ⚠️  Sans ce rôle, l'API ne pourra pas accéder aux données Sage.\n"
    "   L'application continuera à fonctionner mais les fonctionnalités Sage seront limitées.");
const QString creating = QStringLiteral(
    "⚠️ La base de données talvora_solutions n'existe pas. Création automatique...");
const QString created = QStringLiteral("✓ Base de données talvora_solutions créée avec succès");
const QStringList allSageRoles = {u"db_datareader"_s, u"db_datawriter"_s, u"SAGE_USER"_s};
const QStringList allApiRoles = {u"db_datareader"_s, u"db_datawriter"_s, u"db_owner"_s};

SqlValidationResult validate(const AppConfig& config) {
    return runTask(ConfigService::validateSqlConfiguration(config));
}

// A complete record whose two Sage files exist on the machine.
AppConfig recordWithFiles(const test_support::TestMachine& machine) {
    machine.writeFile(QStringLiteral("C:\\Sage\\Societe.gcm"), "gcm");
    machine.writeFile(QStringLiteral("C:\\Sage\\Societe.mae"), "mae");
    AppConfig config;
    config.commercialConnectionFile = QStringLiteral("C:\\Sage\\Societe.gcm");
    config.commercialUser = QStringLiteral("<Administrateur>");
    config.accountingConnectionFile = QStringLiteral("C:\\Sage\\Societe.mae");
    config.accountingUser = QStringLiteral("<Administrateur>");
    config.serverName = SqlFixture::server;
    config.dbUserId = SqlFixture::login;
    config.dbPassword = SqlFixture::password;
    config.useLettuceEncrypt = false;
    return config;
}

} // namespace

class TestConfigValidation : public QObject {
    Q_OBJECT

private slots:
    void wholeConfigurationEndToEnd() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        sql.addDatabase(QStringLiteral("Societe"), {u"db_datawriter"_s}, 120);

        const SqlValidationResult result = validate(sql.config(QStringLiteral("Societe")));

        QCOMPARE(result.warnings, (QStringList{creating, created}));
        QVERIFY(sql.databaseExists(QStringLiteral("talvora_solutions")));
        QCOMPARE(
            result.errors,
            (QStringList{
                sageUserMissing,
                QStringLiteral("❌ Permissions manquantes pour \"Societe\": db_datareader\n"
                               "   Correction SQL:\n"
                               "   USE [Societe];\n"
                               "   EXEC sp_addrolemember N'db_datareader', N'quorvel';"),
                QStringLiteral(
                    "❌ \"Societe\": Niveau 120 (< 130 requis)\n"
                    "   Correction: ALTER DATABASE [Societe] SET COMPATIBILITY_LEVEL = 130;")}));
        QVERIFY(!result.isValid);
        for (const nlohmann::json& run : machine.journal()) {
            for (const auto& argument : run.at("arguments")) {
                QVERIFY(!QString::fromStdString(argument.get<std::string>())
                             .contains(SqlFixture::password));
            }
        }
        for (const QString& message : result.errors + result.warnings) {
            QVERIFY(!message.contains(SqlFixture::password));
        }
        QVERIFY(sql.temporaryFiles().isEmpty());
    }

    void loginThatCannotOpenTheSageDatabaseStopsAtOnce() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);

        const SqlValidationResult result = validate(sql.config(QStringLiteral("Societe")));

        QCOMPARE(result.errors.size(), 1);
        QVERIFY(result.errors[0].startsWith(
            QStringLiteral("❌ Impossible de se connecter au serveur SQL: Sqlcmd: Error:")));
        QVERIFY(result.errors[0].contains(QStringLiteral("Cannot open database \"Societe\"")));
        QVERIFY(result.warnings.isEmpty());
        QVERIFY(!result.isValid);
        QCOMPARE(sql.runsOf("sqlcmd").size(), 1u);
    }

    void createdApiDatabaseLeavesOnlyWarnings() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        sql.addDatabase(QStringLiteral("Societe"), allSageRoles);

        const SqlValidationResult result = validate(sql.config(QStringLiteral("Societe")));

        QVERIFY(result.errors.isEmpty());
        QCOMPARE(result.warnings, (QStringList{creating, created}));
        QVERIFY(result.isValid);
    }

    void sageFindings_data() {
        QTest::addColumn<QStringList>("granted");
        QTest::addColumn<int>("level");
        QTest::addColumn<QStringList>("errors");
        QTest::newRow("only SAGE_USER missing")
            << QStringList{u"db_datareader"_s, u"db_datawriter"_s} << 150
            << QStringList{sageUserMissing};
        QTest::newRow("level 130 is enough") << allSageRoles << 130 << QStringList();
        QTest::newRow("level 120")
            << allSageRoles << 120
            << QStringList{QStringLiteral(
                   "❌ \"Societe\": Niveau 120 (< 130 requis)\n"
                   "   Correction: ALTER DATABASE [Societe] SET COMPATIBILITY_LEVEL = 130;")};
    }
    void sageFindings() {
        QFETCH(QStringList, granted);
        QFETCH(int, level);
        QFETCH(QStringList, errors);
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        sql.addDatabase(QStringLiteral("Societe"), granted, level);
        sql.addDatabase(QStringLiteral("talvora_solutions"), allApiRoles);

        const SqlValidationResult result = validate(sql.config(QStringLiteral("Societe")));

        QCOMPARE(result.errors, errors);
        QVERIFY(result.warnings.isEmpty());
        QCOMPARE(result.isValid, errors.isEmpty());
    }

    void apiDatabaseMessagesComeFirst() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        sql.addDatabase(QStringLiteral("Societe"), allSageRoles, 110);
        sql.addDatabase(QStringLiteral("talvora_solutions"), {u"db_datareader"_s}, 100);

        const SqlValidationResult result = validate(sql.config(QStringLiteral("Societe")));

        QCOMPARE(
            result.errors,
            (QStringList{
                QStringLiteral(
                    "❌ Permissions insuffisantes pour talvora_solutions: Permissions manquantes: "
                    "db_datawriter, db_owner"),
                QStringLiteral("❌ talvora_solutions: Niveau 100 (< 130 requis)\n"
                               "   Correction: ALTER DATABASE [talvora_solutions] SET "
                               "COMPATIBILITY_LEVEL = 130;"),
                QStringLiteral(
                    "❌ \"Societe\": Niveau 110 (< 130 requis)\n"
                    "   Correction: ALTER DATABASE [Societe] SET COMPATIBILITY_LEVEL = 130;")}));
    }

    void apiDatabaseThatCannotBeCreated() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        sql.addDatabase(QStringLiteral("Societe"), allSageRoles);
        sql.edit([](sim::sql::Instance& instance) { instance.logins.front().dbcreator = false; });

        const SqlValidationResult result = validate(sql.config(QStringLiteral("Societe")));

        QCOMPARE(result.warnings, QStringList{creating});
        QCOMPARE(
            result.errors,
            QStringList{QStringLiteral(
                "❌ Impossible de créer talvora_solutions. Vérifiez les droits CREATE DATABASE.")});
    }

    void namesWithQuotesAndBracketsAreSuggestedQuoted() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        const QString database = QStringLiteral("O'Brien]Co");
        const QString user = QStringLiteral("l'équipe]");
        sql.addLogin(user, SqlFixture::password);
        sql.edit([&](sim::sql::Instance& instance) {
            instance.logins.back().dbcreator = true;
            sim::sql::Database& sage =
                sim::sql::addDatabase(instance, database.toStdString(), "sa");
            sim::sql::addRole(sage, "SAGE_USER");
            sim::sql::addUser(sage, user.toStdString(), {"db_datawriter", "SAGE_USER"});
        });
        AppConfig config = sql.config(database);
        config.dbUserId = user;

        const SqlValidationResult result = validate(config);

        QCOMPARE(result.errors, QStringList{QStringLiteral(
                                    "❌ Permissions manquantes pour \"O'Brien]Co\": db_datareader\n"
                                    "   Correction SQL:\n"
                                    "   USE [O'Brien]]Co];\n"
                                    "   EXEC sp_addrolemember N'db_datareader', N'l''équipe]';")});
        QCOMPARE(result.warnings, (QStringList{creating, created}));
    }

    void absentSageDatabaseAfterConnecting() {
        test_support::TestMachine machine;
        platform::installPrograms(
            std::make_unique<ScriptedSqlcmd>(std::deque<platform::ProgramResult>{
                printed("1"),                   // connection
                printed("1"), printed("guest"), // API database, not its owner
                printed("1"), printed("1"), printed("1"), printed("1"), // its roles
                printed("150"),                                         // its level
                printed("0"),   // the Sage database is not there
                printed("")})); // so it has no level
        AppConfig config;
        config.serverName = QStringLiteral("SRV");
        config.dbPassword = QStringLiteral("secret");
        config.commercialConnectionFile = QStringLiteral("C:\\Sage\\Soc.2024.gcm");

        const SqlValidationResult result = validate(config);

        QCOMPARE(result.errors,
                 QStringList{QStringLiteral(
                     "❌ Base de données Sage \"Soc\" introuvable\n"
                     "   Vérifiez que la base de données \"Soc\" existe sur le serveur SRV\n"
                     "   Le nom de la base doit correspondre au nom du fichier .gcm: Soc\n"
                     "   Chemin: C:\\Sage\\Soc.2024.gcm\n"
                     "\n"
                     "   📌 La base de données Sage doit être créée manuellement (elle ne peut pas "
                     "être créée "
                     "automatiquement).")});
    }

    void unexpectedFailureKeepsEarlierFindings() {
        test_support::TestMachine machine;
        platform::installPrograms(
            std::make_unique<ScriptedSqlcmd>(std::deque<platform::ProgramResult>{
                printed("1"), // connection
                platform::ProgramResult{
                    1, {}, {}}, // existence test fails: database taken as absent
                printed("Msg 4060, Level 11, State 1, Server SRV, Line 1\nCannot open "
                        "database.")})); // count as text

        AppConfig config;
        config.dbPassword = QStringLiteral("secret");
        const SqlValidationResult result = validate(config);

        QCOMPARE(result.warnings, QStringList{creating});
        QCOMPARE(result.errors, QStringList{QStringLiteral(
                                    "❌ Erreur lors de la validation SQL: Exception: Réponse "
                                    "inattendue de SQL Server: Cannot open database.")});
        QVERIFY(!result.isValid);
    }

    void recordChecks_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("done");
        QTest::newRow("complete") << "" << true;
        QTest::newRow("no commercial user") << "commercialUser" << false;
        QTest::newRow("empty accounting user") << "accountingUser=" << false;
        QTest::newRow("no SQL password") << "dbPassword" << false;
        QTest::newRow("secure connection without domain") << "useLettuceEncrypt" << false;
    }
    void recordChecks() {
        QFETCH(QString, change);
        QFETCH(bool, done);
        test_support::TestMachine machine;
        AppConfig config = recordWithFiles(machine);
        if (change == QStringLiteral("commercialUser")) {
            config.commercialUser.reset();
        } else if (change == QStringLiteral("accountingUser=")) {
            config.accountingUser = QString();
        } else if (change == QStringLiteral("dbPassword")) {
            config.dbPassword.reset();
        } else if (change == QStringLiteral("useLettuceEncrypt")) {
            config.useLettuceEncrypt = true;
            config.domainName = QString();
        }

        const AppConfig checked = runTask(ConfigService::validateConfig(config));

        QCOMPARE(checked.configDone, done);
        QVERIFY(!platform::store().read(ConfigService::storeKey));
    }

    void companyFileThatFailsItsCheckIsClearedAndStored_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("path");
        QTest::newRow("commercial file missing") << "commercial"
                                                 << "C:\\Sage\\Absente.gcm";
        QTest::newRow("commercial file of another type") << "commercial"
                                                         << "C:\\Sage\\Societe.mae";
        QTest::newRow("accounting file missing") << "accounting"
                                                 << "C:\\Sage\\Absente.mae";
    }
    void companyFileThatFailsItsCheckIsClearedAndStored() {
        QFETCH(QString, field);
        QFETCH(QString, path);
        test_support::TestMachine machine;
        AppConfig config = recordWithFiles(machine);
        (field == QStringLiteral("commercial") ? config.commercialConnectionFile
                                               : config.accountingConnectionFile) = path;

        const AppConfig checked = runTask(ConfigService::validateConfig(config));

        QVERIFY(!checked.configDone);
        QVERIFY(!(field == QStringLiteral("commercial") ? checked.commercialConnectionFile
                                                        : checked.accountingConnectionFile));
        QTRY_VERIFY(platform::store().read(ConfigService::storeKey).has_value());
        QCOMPARE(runTask(ConfigService::getAppConfigData()), checked);
    }

    void fileTypes_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("commercial");
        QTest::addColumn<bool>("accounting");
        QTest::newRow("upper-case GCM") << "C:\\Sage\\SOC.GCM" << true << false;
        QTest::newRow("mae") << "C:\\Sage\\Soc.mae" << false << true;
        QTest::newRow("backup") << "C:\\Sage\\Soc.gcm.bak" << false << false;
        QTest::newRow("short text") << "gcm" << false << false;
    }
    void fileTypes() {
        QFETCH(QString, path);
        QFETCH(bool, commercial);
        QFETCH(bool, accounting);
        QCOMPARE(ConfigService::isValidCommercialFile(path), commercial);
        QCOMPARE(ConfigService::isValidAccountingFile(path), accounting);
    }

    void settingsRewriteNeverRaises() {
        test_support::TestMachine machine;
        const QString settings =
            QStringLiteral("C:\\Program Files (x86)\\talvora\\talvora-api\\appsettings.json");
        machine.writeFile(settings, "{ // commentaire\n}");

        runTask(ConfigService::updateAppSettingsWithConfig(AppConfig()));

        QCOMPARE(machine.readFile(settings), QByteArray("{ // commentaire\n}"));
    }
};

QTEST_GUILESS_MAIN(TestConfigValidation)
#include "config_validation_test.moc"
