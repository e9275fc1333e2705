// How programs are found and how their output is read: the system's tools by
// their own names only, sqlcmd on the PATH only, console output in the OEM
// code page, and a time limit that ends a program.
#include "platform/programs.h"
#include "platform/search_path.h"
#include "platform/sim/sim_programs.h"
#include "support/run_task.h"
#include "support/test_machine.h"

#include <QProcess>
#include <QTest>

using test_support::runTask;

Q_DECLARE_METATYPE(std::optional<std::wstring>)

class ProgramsTest : public QObject {
    Q_OBJECT

private slots:
    void searchesOnlyTheAbsoluteFoldersOfThePath_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("found");
        // The first folder holds no sqlcmd.exe, so the search moves on. Two later folders do hold
        // it, and the earlier one wins. Its trailing backslash must not be doubled when the name
        // is joined on.
        QTest::newRow("first folder holding it")
            << "C:\\Windows\\system32;C:\\Tools\\Binn\\;D:\\Autre\\Binn"
            << "C:\\Tools\\Binn\\sqlcmd.exe";
        // The quotes have to come off before the join, or the path tested would contain them and
        // match nothing.
        QTest::newRow("quoted folder") << "\"C:\\Tools\\Binn\""
                                       << "C:\\Tools\\Binn\\sqlcmd.exe";
        // The file list below does contain ".\sqlcmd.exe" and "Binn\sqlcmd.exe", so a search that
        // accepted relative entries would stop there instead of reaching D:. The empty entry
        // between the two semicolons is passed over as well.
        QTest::newRow("current and relative folders skipped") << ".;Binn;;D:\\Autre\\Binn"
                                                              << "D:\\Autre\\Binn\\sqlcmd.exe";
        QTest::newRow("share") << "\\\\serveur\\outils"
                               << "\\\\serveur\\outils\\sqlcmd.exe";
        QTest::newRow("nowhere") << "C:\\Windows;.\\" << QString();
    }
    void searchesOnlyTheAbsoluteFoldersOfThePath() {
        QFETCH(QString, path);
        QFETCH(QString, found);
        const std::vector<std::wstring> files = {
            L"C:\\Tools\\Binn\\sqlcmd.exe", L"D:\\Autre\\Binn\\sqlcmd.exe", L".\\sqlcmd.exe",
            L"Binn\\sqlcmd.exe", L"\\\\serveur\\outils\\sqlcmd.exe"};
        // The comparison is exact, so a path built with a doubled or missing separator counts as
        // absent.
        const auto exists = [&](const std::wstring& file) {
            return std::find(files.begin(), files.end(), file) != files.end();
        };

        const std::optional<std::wstring> result =
            platform::findOnSearchPath(path.toStdWString(), L"sqlcmd.exe", exists);

        // No result is turned into a null QString, which is what the "nowhere" row expects.
        QCOMPARE(result ? QString::fromStdWString(*result) : QString(), found);
    }

    void consoleToolsWriteTheOemCodePage() {
        test_support::TestMachine machine;
        QProcess whoami;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The tool is started directly here, to see its raw bytes, so it has to be told which
        // simulated machine it belongs to.
        environment.insert(QStringLiteral("TALVORA_SIM_ROOT"),
                           QString::fromStdString(machine.root().folder().string()));
        whoami.setProcessEnvironment(environment);
        whoami.start(sim::defaultToolsFolder() + QStringLiteral("/whoami"),
                     {QStringLiteral("/priv")});
        QVERIFY(whoami.waitForFinished());

        const QByteArray bytes = whoami.readAllStandardOutput();
        // "Désactivé" in code page 850, where é is 0x82.
        QVERIFY2(bytes.contains("D\x82sactiv\x82"), bytes.constData());
        // These two bytes are é in UTF-8. Their absence shows that the correct accents read below
        // come from decoding and not from bytes passed straight through.
        QVERIFY(!bytes.contains("\xC3\xA9"));
        const platform::ProgramResult read =
            runTask(platform::programs().run(QStringLiteral("whoami"), {QStringLiteral("/priv")}));
        QVERIFY(read.standardOutput.contains(QStringLiteral("INFORMATIONS DE PRIVILÈGES")));
        QVERIFY(read.standardOutput.contains(QStringLiteral("Désactivé")));
    }

    void machineWithoutSqlcmdCannotStartIt() {
        test_support::TestMachine machine;
        machine.setSetting("sqlcmd", "none");

        QVERIFY_THROWS_EXCEPTION(
            platform::ProgramError,
            runTask(platform::programs().run(QStringLiteral("sqlcmd"), {QStringLiteral("-L")})));
        // The journal records the programs that ran, so an empty one shows the failure came before
        // anything was started.
        QVERIFY(machine.journal().empty());
    }

    void unknownBareNameIsNotSearchedFor() {
        test_support::TestMachine machine;

        QVERIFY_THROWS_EXCEPTION(
            platform::ProgramError,
            runTask(platform::programs().run(QStringLiteral("cmd"), {QStringLiteral("/c")})));
    }

    void timeLimitEndsAProgram() {
        // Built directly, with no TestMachine, so the time limit is tried on a sleep that would
        // last 30 seconds.
        platform::Programs plain;
        QElapsedTimer elapsed;
        elapsed.start();

        QVERIFY_THROWS_EXCEPTION(platform::ProgramError,
                                 runTask(plain.run(QStringLiteral("sleep"), {QStringLiteral("30")},
                                                   std::nullopt, std::chrono::milliseconds(200))));
        // Ten seconds lies far above the 200 ms limit and far below the 30 s sleep: a slow
        // computer still passes, while waiting for the program's own end fails.
        QVERIFY(elapsed.elapsed() < 10000);
    }
};

QTEST_GUILESS_MAIN(ProgramsTest)
#include "programs_test.moc"
