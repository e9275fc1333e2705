// Database checks against the simulated server: compatibility level, roles,
// existence, the creation of the API's database, and names that need quoting.
#include "services/sql_server_service.h"
#include "support/run_task.h"
#include "support/sql_fixture.h"

#include <QtTest>

using test_support::runTask;
using namespace Qt::StringLiterals;

namespace {

CompatibilityResult levelOf(const QString& database) {
    return runTask(SqlServerService::checkCompatibilityLevel(
        database, SqlFixture::password, SqlFixture::server, SqlFixture::login));
}

SqlPermissionsResult sagePermissions(const QString& database,
                                     const QString& user = SqlFixture::login,
                                     const QString& password = SqlFixture::password) {
    return runTask(SqlServerService::checkSageDatabasePermissions(database, password,
                                                                  SqlFixture::server, user));
}

} // namespace

class TestDatabaseChecks : public QObject {
    Q_OBJECT

private slots:
    void readsCompatibilityLevel_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("compatible");
        QTest::newRow("100") << 100 << false;
        QTest::newRow("120") << 120 << false;
        QTest::newRow("130") << 130 << true;
        QTest::newRow("150") << 150 << true;
    }
    void readsCompatibilityLevel() {
        QFETCH(int, level);
        QFETCH(bool, compatible);
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        sql.addDatabase(QStringLiteral("Societe"), {}, level);

        const CompatibilityResult result = levelOf(QStringLiteral("Societe"));

        QVERIFY(result.success);
        QCOMPARE(result.level, level);
        QCOMPARE(result.isCompatible, compatible);
    }

    void levelOfAnAbsentDatabaseIsNotRead() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);

        const CompatibilityResult result = levelOf(QStringLiteral("Absente"));

        QVERIFY(!result.success);
        QCOMPARE(result.level, 0);
        QVERIFY(!result.isCompatible);
    }

    void reportsMissingRolesInListOrder_data() {
        QTest::addColumn<QStringList>("granted");
        QTest::addColumn<bool>("withSageUserRole");
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<QString>("message");
        QTest::newRow("all held") << QStringList{u"db_datareader"_s, u"db_datawriter"_s,
                                                 u"SAGE_USER"_s}
                                  << true << QStringList()
                                  << "Toutes les permissions sont correctes";
        QTest::newRow("writer and SAGE_USER missing")
            << QStringList{u"db_datareader"_s} << true
            << QStringList{u"db_datawriter"_s, u"SAGE_USER"_s}
            << "Permissions manquantes: db_datawriter, SAGE_USER";
        QTest::newRow("owner is no reader")
            << QStringList{u"db_owner"_s, u"SAGE_USER"_s} << true
            << QStringList{u"db_datareader"_s, u"db_datawriter"_s}
            << "Permissions manquantes: db_datareader, db_datawriter";
        QTest::newRow("role absent from the database")
            << QStringList{u"db_datareader"_s, u"db_datawriter"_s} << false
            << QStringList{u"SAGE_USER"_s} << "Permissions manquantes: SAGE_USER";
    }
    void reportsMissingRolesInListOrder() {
        QFETCH(QStringList, granted);
        QFETCH(bool, withSageUserRole);
        QFETCH(QStringList, missing);
        QFETCH(QString, message);
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        sql.addDatabase(QStringLiteral("Societe"), granted, 150, withSageUserRole);

        const SqlPermissionsResult result = sagePermissions(QStringLiteral("Societe"));

        QCOMPARE(result.hasAllPermissions, missing.isEmpty());
        QVERIFY(result.databaseExists);
        QCOMPARE(result.missingPermissions, missing);
        QCOMPARE(result.message, message);
        // The existence test, the owner test and one run per role.
        QCOMPARE(sql.runsOf("sqlcmd").size(), 6u);
    }

    void accentedDatabaseNameIsFound_data() {
        QTest::addColumn<QString>("variant");
        QTest::newRow("odbc") << u"odbc"_s;
        QTest::newRow("go") << u"go"_s;
    }
    void accentedDatabaseNameIsFound() {
        QFETCH(QString, variant);
        test_support::TestMachine machine;
        machine.setSetting("sqlcmd", variant.toStdString());
        SqlFixture sql(machine);
        sql.addDatabase(QStringLiteral("Société Générale"),
                        {u"db_datareader"_s, u"db_datawriter"_s, u"SAGE_USER"_s}, 140);

        const SqlPermissionsResult permissions =
            sagePermissions(QStringLiteral("Société Générale"));
        const CompatibilityResult level = levelOf(QStringLiteral("Société Générale"));

        QVERIFY2(permissions.hasAllPermissions, qPrintable(permissions.message));
        QVERIFY(level.success);
        QCOMPARE(level.level, 140);
    }

    void sysadminHoldsEveryRoleWithoutAUser() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        sql.addLogin(QStringLiteral("administrateur"), QStringLiteral("secret"));
        sql.edit([](sim::sql::Instance& instance) {
            sim::sql::findLogin(instance, "administrateur")->sysadmin = true;
            sim::sql::addRole(sim::sql::addDatabase(instance, "Societe", "sa"), "SAGE_USER");
        });

        const SqlPermissionsResult result = sagePermissions(
            QStringLiteral("Societe"), QStringLiteral("administrateur"), QStringLiteral("secret"));

        QVERIFY2(result.hasAllPermissions, qPrintable(result.message));
        QVERIFY(result.missingPermissions.isEmpty());
    }

    void roleThatIsMemberCannotNameIsNotHeld() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        sql.addDatabase(QStringLiteral("Societe"), {});

        const SqlPermissionsResult result = runTask(SqlServerService::checkDatabasePermissions(
            QStringLiteral("Societe"), SqlFixture::password, {u"public"_s, u"role_inconnu"_s},
            SqlFixture::server, SqlFixture::login));

        QCOMPARE(result.missingPermissions, QStringList{u"role_inconnu"_s});
    }

    void absentDatabaseAndRefusedLoginLookTheSame_data() {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("password");
        QTest::newRow("absent database") << "Absente" << SqlFixture::password;
        QTest::newRow("refused login") << "Absente"
                                       << "wrong";
    }
    void absentDatabaseAndRefusedLoginLookTheSame() {
        QFETCH(QString, database);
        QFETCH(QString, password);
        test_support::TestMachine machine;
        SqlFixture sql(machine);

        const SqlPermissionsResult result = sagePermissions(database, SqlFixture::login, password);

        QVERIFY(!result.hasAllPermissions);
        QVERIFY(!result.databaseExists);
        QCOMPARE(result.message, QStringLiteral("La base de données \"Absente\" n'existe pas"));
        QCOMPARE(result.missingPermissions, SqlServerService::sageRoles);
        QCOMPARE(sql.runsOf("sqlcmd").size(), 1u);
    }

    void namesWithQuotesAndBracketsAreQuoted() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        const QString database = QStringLiteral("O'Brien]Co");
        const QString user = QStringLiteral("l'équipe]");
        const QString password = QStringLiteral("autre");
        sql.addLogin(user, password);
        sql.edit([&](sim::sql::Instance& instance) {
            sim::sql::Database& created =
                sim::sql::addDatabase(instance, database.toStdString(), "sa");
            created.compatibilityLevel = 120;
            sim::sql::addRole(created, "SAGE_USER");
            sim::sql::addUser(created, user.toStdString(), {"db_datareader", "SAGE_USER"});
        });

        const SqlPermissionsResult permissions = sagePermissions(database, user, password);
        const CompatibilityResult level = runTask(SqlServerService::checkCompatibilityLevel(
            database, password, SqlFixture::server, user));

        QCOMPARE(permissions.missingPermissions, QStringList{u"db_datawriter"_s});
        QVERIFY(level.success);
        QCOMPARE(level.level, 120);
    }

    void createsTheApiDatabaseOnlyWhenMissing() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);

        QVERIFY(runTask(SqlServerService::createQuorvelDatabase(
            SqlFixture::password, SqlFixture::server, SqlFixture::login)));
        QVERIFY(sql.databaseExists(QStringLiteral("talvora_solutions")));
        const std::size_t runsAfterCreation = sql.runsOf("sqlcmd").size();

        QVERIFY(runTask(SqlServerService::createQuorvelDatabase(
            SqlFixture::password, SqlFixture::server, SqlFixture::login)));
        const auto runs = sql.runsOf("sqlcmd");
        QCOMPARE(runs.size(), runsAfterCreation + 1);
        QVERIFY(runs.back().at("arguments").at(3) == "master");
    }

    void creationRefusedByTheServerIsNoSuccess() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        sql.edit([](sim::sql::Instance& instance) { instance.logins.front().dbcreator = false; });

        QVERIFY(!runTask(SqlServerService::createQuorvelDatabase(
            SqlFixture::password, SqlFixture::server, SqlFixture::login)));
        QVERIFY(!sql.databaseExists(QStringLiteral("talvora_solutions")));
    }

    void ownerOfTheCreatedDatabaseHoldsTheApiRoles() {
        test_support::TestMachine machine;
        SqlFixture sql(machine);
        QVERIFY(runTask(SqlServerService::createQuorvelDatabase(
            SqlFixture::password, SqlFixture::server, SqlFixture::login)));

        const SqlPermissionsResult result = runTask(SqlServerService::checkQuorvelPermissions(
            SqlFixture::password, SqlFixture::server, SqlFixture::login));

        QVERIFY2(result.hasAllPermissions, qPrintable(result.message));
    }
};

QTEST_GUILESS_MAIN(TestDatabaseChecks)
#include "database_checks_test.moc"
