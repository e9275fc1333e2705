/*
 * Runs command lines through platform::programs() on a simulated machine and checks which ones the
 * simulated Windows tools accept. One data-driven test feeds commands that must be refused, then
 * looks for a failing exit code, an error text and an entry in the machine's journal. The other
 * runs icacls on a present and on an absent folder and reads the grants it recorded.
 */
#include "platform/programs.h"
#include "support/run_task.h"
#include "support/test_machine.h"

#include <QTest>

using test_support::runTask;

class StandInToolsTest : public QObject {
    Q_OBJECT

private slots:
    void refusesWhatItDoesNotRecognise_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        // Two rows use this script, each with one departure: the first keeps the text but leaves
        // out options, the second keeps the options but alters the text.
        const QString exists = QStringLiteral(
            "$rule = Get-NetFirewallRule -DisplayName \"Talvora - inbound HTTP HTTPS\" "
            "-ErrorAction SilentlyContinue; if ($rule) { exit 0 } else { exit 1 }");
        QTest::newRow("unknown cmdlet")
            << QStringLiteral("powershell")
            << QStringList{QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
                           QStringLiteral("-Command"), QStringLiteral("Get-Process")};
        // The script is unchanged, but -NoProfile and -NonInteractive are absent, so the options
        // count as part of what is recognised.
        QTest::newRow("firewall script without its options")
            << QStringLiteral("powershell") << QStringList{QStringLiteral("-Command"), exists};
        // QString(exists) makes a copy because replace works in place and exists is const. The
        // altered script would exit with 0 in both branches.
        QTest::newRow("firewall script with a changed line")
            << QStringLiteral("powershell")
            << QStringList{
                   QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
                   QStringLiteral("-Command"),
                   QString(exists).replace(QStringLiteral("exit 1"), QStringLiteral("exit 0"))};
        QTest::newRow("Start-Process without RunAs")
            << QStringLiteral("powershell")
            << QStringList{QStringLiteral("-Command"),
                           QStringLiteral("Start-Process -FilePath 'C:\\a.exe'")};
        // The quote before C: is never closed, so -Verb RunAs falls inside the literal and does
        // not count as an option.
        QTest::newRow("Start-Process with an unclosed literal")
            << QStringLiteral("powershell")
            << QStringList{QStringLiteral("-Command"),
                           QStringLiteral("Start-Process -FilePath 'C:\\a.exe -Verb RunAs")};
        QTest::newRow("net user") << QStringLiteral("net") << QStringList{QStringLiteral("user")};
        QTest::newRow("net alone") << QStringLiteral("net") << QStringList{};
        QTest::newRow("whoami /all")
            << QStringLiteral("whoami") << QStringList{QStringLiteral("/all")};
        // SYSTEM:F lacks the (OI)(CI) inheritance flags that the accepted grant in
        // icaclsGrantsOnExistingFoldersOnly carries.
        QTest::newRow("icacls other rights")
            << QStringLiteral("icacls")
            << QStringList{QStringLiteral("C:\\"), QStringLiteral("/grant"),
                           QStringLiteral("SYSTEM:F"), QStringLiteral("/T"), QStringLiteral("/Q")};
        // Rights and switches match the accepted grant; /deny in place of /grant is the
        // difference.
        QTest::newRow("icacls deny") << QStringLiteral("icacls")
                                     << QStringList{QStringLiteral("C:\\"), QStringLiteral("/deny"),
                                                    QStringLiteral("SYSTEM:(OI)(CI)F"),
                                                    QStringLiteral("/T"), QStringLiteral("/Q")};
    }

    void refusesWhatItDoesNotRecognise() {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        test_support::TestMachine machine;

        // The machine must stay alive across the run, because its journal is read afterwards.
        const platform::ProgramResult result =
            runTask(platform::programs().run(program, arguments));

        QVERIFY(result.exitCode != 0);
        QVERIFY(!result.standardError.trimmed().isEmpty());
        // A refused command is journaled like an accepted one, with exactly one entry per run. The
        // arguments are compared by number, so "net alone" expects an empty list.
        const auto journal = machine.journal();
        QCOMPARE(journal.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(journal[0].at("program")), program);
        QCOMPARE(journal[0].at("arguments").size(), std::size_t(arguments.size()));
    }

    void icaclsGrantsOnExistingFoldersOnly() {
        test_support::TestMachine machine;
        machine.makeFolder(QStringLiteral("C:\\Data\\logs"));
        const QStringList grant = {QStringLiteral("C:\\Data\\logs"), QStringLiteral("/grant"),
                                   QStringLiteral("SYSTEM:(OI)(CI)F"), QStringLiteral("/T"),
                                   QStringLiteral("/Q")};
        // Copied from the accepted command so that the folder is the sole difference between the
        // two runs.
        QStringList missing = grant;
        missing[0] = QStringLiteral("C:\\Nowhere");

        QCOMPARE(runTask(platform::programs().run(QStringLiteral("icacls"), grant)).exitCode, 0);
        QVERIFY(runTask(platform::programs().run(QStringLiteral("icacls"), missing)).exitCode != 0);

        // Grants are keyed by the Windows path, each with a list of entries. The account is stored
        // apart from its rights: SYSTEM:(OI)(CI)F gives SYSTEM.
        const auto grants = nlohmann::json::parse(
            sim::readWholeFile(machine.root().folder() / "acl" / "grants.json"));
        QCOMPARE(grants.at("C:\\Data\\logs").at(0).at("account").get<std::string>(),
                 std::string("SYSTEM"));
        // The failed run must also leave no record, or later checks would see a grant on a folder
        // that does not exist.
        QVERIFY(!grants.contains("C:\\Nowhere"));
    }
};

QTEST_GUILESS_MAIN(StandInToolsTest)
#include "stand_in_tools_test.moc"
