#include "platform/sim/sim_programs.h"
#include "support/admin_test_access.h"
#include "support/exit_recording_machine.h"
#include "support/run_task.h"
#include "support/test_machine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using test_support::runTask;

namespace {

// A tools folder holding only the named stand-in tools.
class ToolSelection {
public:
    ToolSelection(const test_support::TestMachine& machine, const QStringList& tools) {
        for (const QString& tool : tools) {
            QFile::link(QDir(QStringLiteral(TALVORA_SIM_TOOLS_DIR_FOR_TESTS)).filePath(tool),
                        folder_.filePath(tool));
        }
        previous_ = platform::installPrograms(
            std::make_unique<sim::SimPrograms>(machine.root(), folder_.path()));
    }
    // The destructor body runs before folder_ is deleted, so the programs pointing at that folder
    // are replaced while it still exists. Declare a ToolSelection after its machine so that it is
    // undone first.
    ~ToolSelection() { platform::installPrograms(std::move(previous_)); }

private:
    QTemporaryDir folder_;
    std::unique_ptr<platform::Programs> previous_;
};

int runsOf(const test_support::TestMachine& machine, const std::string& program) {
    const auto journal = machine.journal();
    return int(
        std::count_if(journal.begin(), journal.end(), [&program](const nlohmann::json& entry) {
            return entry.at("program") == program;
        }));
}

} // namespace

class AdminServiceTest : public QObject {
    Q_OBJECT

private slots:
    void init() { AdminServiceTestAccess::forgetAnswer(); }

    void asksNetSession_data() {
        QTest::addColumn<bool>("isAdministrator");
        QTest::newRow("administrator") << true;
        QTest::newRow("standard user") << false;
    }

    void asksNetSession() {
        QFETCH(bool, isAdministrator);
        test_support::TestMachine machine;
        machine.setAdministrator(isAdministrator);

        QCOMPARE(AdminService::isRunningAsAdmin(), isAdministrator);

        const auto journal = machine.journal();
        // A single entry shows that the answer of net was enough and whoami was not asked. The
        // size is checked before journal[0] is read, since a failed QCOMPARE leaves the function.
        QCOMPARE(journal.size(), std::size_t(1));
        QCOMPARE(journal[0].at("program").get<std::string>(), std::string("net"));
        QCOMPARE(journal[0].at("arguments").get<std::vector<std::string>>(),
                 std::vector<std::string>{"session"});
    }

    void withoutNetThePrivilegesDecide_data() {
        QTest::addColumn<bool>("isAdministrator");
        QTest::newRow("administrator") << true;
        QTest::newRow("standard user") << false;
    }

    void withoutNetThePrivilegesDecide() {
        QFETCH(bool, isAdministrator);
        test_support::TestMachine machine;
        machine.setAdministrator(isAdministrator);
        ToolSelection tools(machine, {QStringLiteral("whoami")});

        QCOMPARE(AdminService::isRunningAsAdmin(), isAdministrator);
        QCOMPARE(runsOf(machine, "whoami"), 1);
    }

    // The machine keeps its default, which is an administrator, so the negative answer comes from
    // the missing tools and not from the rights.
    void withoutEitherToolTheAnswerIsNo() {
        test_support::TestMachine machine;
        ToolSelection tools(machine, {});
        QCOMPARE(AdminService::isRunningAsAdmin(), false);
    }

    // The rights change after the first call, yet the two later calls repeat the kept answer:
    // three calls, one run of net.
    void theAnswerIsAskedOncePerProcess() {
        test_support::TestMachine machine;
        QCOMPARE(AdminService::isRunningAsAdmin(), true);
        machine.setAdministrator(false);

        QCOMPARE(AdminService::isRunningAsAdmin(), true);
        QCOMPARE(AdminService::isRunningAsAdmin(), true);
        QCOMPARE(runsOf(machine, "net"), 1);
    }

    void restartStartsTheSameExecutableElevatedThenEnds() {
        test_support::TestMachine machine;
        machine.setAdministrator(false);
        // Quotes, a dollar sign and a backtick must reach Start-Process literally.
        const QString executable = QStringLiteral("C:\\Apps\\l'outil $HOME `n\\Manager.exe");
        machine.setSetting("managerExecutable", executable.toStdString());
        const QString marker =
            QString::fromStdString((machine.root().folder() / "elevated-copy").string());
        machine.writeFile(
            executable,
            "#!/bin/sh\nprintf '%s' \"$TALVORA_SIM_ELEVATED\" > "
            "\"$TALVORA_SIM_ROOT/elevated-copy.tmp\"\n"
            "mv \"$TALVORA_SIM_ROOT/elevated-copy.tmp\" \"$TALVORA_SIM_ROOT/elevated-copy\"\n");
        QFile::setPermissions(machine.hostPath(executable),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Must be in place before the restart, which ends by exiting; the exit code is recorded
        // here and the test process goes on.
        test_support::ExitRecordingMachineInstalled recording(machine.root());

        QVERIFY(runTask(AdminService::restartAsAdmin()));

        const auto journal = machine.journal();
        // Inside single quotes PowerShell treats only the quote itself specially, and doubling it
        // keeps it literal: l'outil becomes l''outil, while $HOME and `n pass unchanged.
        const std::vector<std::string> expected = {
            "-Command",
            "Start-Process -FilePath 'C:\\Apps\\l''outil $HOME `n\\Manager.exe' -Verb RunAs"};
        QCOMPARE(journal.back().at("arguments").get<std::vector<std::string>>(), expected);
        QTRY_VERIFY(recording.exitCode().has_value());
        QCOMPARE(*recording.exitCode(), 0);
        // These 500 ms are simulated time. The elevated copy is a separate process on the host, so
        // the wait for its marker below runs in real time.
        QCOMPARE(machine.clock().elapsed(), std::chrono::milliseconds(500));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
        QFile copy(marker);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("1"));
    }

    void aDeclinedElevationKeepsTheManagerRunning() {
        test_support::TestMachine machine;
        machine.setSetting("elevation", "decline");
        const QString executable =
            QString::fromStdString(machine.root().settings().at("managerExecutable"));
        machine.writeFile(executable, "#!/bin/sh\n");
        QFile::setPermissions(machine.hostPath(executable),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        test_support::ExitRecordingMachineInstalled recording(machine.root());

        QCOMPARE(runTask(AdminService::restartAsAdmin()), false);

        // An exit could still arrive after the task has finished, so the event loop runs for a
        // moment before the check. The clock standing at 0 shows that the 500 ms delay of a
        // successful restart was not entered.
        QTest::qWait(50);
        QVERIFY(!recording.exitCode());
        QCOMPARE(machine.clock().elapsed(), std::chrono::milliseconds(0));
    }

    void withoutPowerShellTheRestartFails() {
        test_support::TestMachine machine;
        ToolSelection tools(machine, {});
        test_support::ExitRecordingMachineInstalled recording(machine.root());

        QCOMPARE(runTask(AdminService::restartAsAdmin()), false);
        QVERIFY(!recording.exitCode());
    }
};

QTEST_GUILESS_MAIN(AdminServiceTest)
#include "admin_service_test.moc"
