#include "platform/sim/sim_scm.h"
#include "platform/sim/sim_service_channel.h"
#include "support/api_install.h"
#include "support/test_machine.h"

#include <QTest>
#include <csignal>
#include <fstream>
#include <functional>
#include <unistd.h>

using namespace platform;

namespace {

const QString folder = QStringLiteral("C:\\Program Files (x86)\\talvora\\talvora-api");
const std::u16string name = u"TalvoraQuorvel";

std::uint32_t stateOf(const test_support::TestMachine& machine) {
    return sim::readServiceRunState(machine.root(), "TalvoraQuorvel").state;
}

// Reads the parent from /proc/<pid>/stat, which looks like "42 (name) S 7 ...". The name may
// itself contain parentheses, so the search starts from the last one; four characters further,
// past ") S ", the parent's number begins, and stol stops at the space after it. For a process
// that is gone the text is empty and substr throws.
pid_t parentOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    return pid_t(std::stol(content.substr(content.rfind(')') + 4)));
}

// A registered stand-in API with its own free ports.
void registerApi(const test_support::TestMachine& machine) {
    installStandInApi(machine, folder,
                      {{"Service", {{"portHttp", freePort()}, {"portHttps", freePort()}}}});
    machine.registerService(QStringLiteral("TalvoraQuorvel"),
                            QLatin1Char('"') + folder + QStringLiteral("\\Quorvel.exe\""));
}

const std::u16string newBinaryPath = u"\"C:\\Quorvel.exe\"";

// The registration the installation makes, with another executable.
CreateServiceArgs newRegistration() {
    // The service name also serves as display name. The record holds plain pointers, which stay
    // valid after the return because they point into the constants of this namespace.
    return {name.c_str(),           name.c_str(),       scm_access::ServiceAllAccess,
            ServiceWin32OwnProcess, ServiceDemandStart, ServiceErrorNormal,
            newBinaryPath.c_str()};
}

} // namespace

class SimScmTest : public QObject {
    Q_OBJECT

private slots:
    void startsAndStopsTheRegisteredProgramWithWindowsCodes() {
        test_support::TestMachine machine;
        registerApi(machine);
        sim::SimScm scm(machine.root());
        ScopedScHandle manager(scm, scm.openScManager(scm_access::ManagerConnect));
        ScopedScHandle service(
            scm, scm.openService(manager.get(), name.c_str(), scm_access::ServiceAllAccess));
        QVERIFY(service);

        QVERIFY(scm.startService(service.get()));
        // Refused at once, whether the process is still starting or already running: the first
        // start has claimed the service.
        QVERIFY(!scm.startService(service.get()));
        QCOMPARE(scm.lastError(), scm_error::ServiceAlreadyRunning);
        // startService returns before the program is ready, so the pid is read only after this
        // wait.
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(machine), service_state::Running, 20000);
        // Detached: the service is no child of the manager, so it outlives it.
        const pid_t pid = sim::readServiceRunState(machine.root(), "TalvoraQuorvel").pid;
        QVERIFY(parentOf(pid) != ::getpid());

        ServiceStatusRecord status;
        QVERIFY(scm.controlService(service.get(), service_control::Stop, &status));
        // A successful stop request is likewise only the beginning. The second request must wait
        // for this state, or it would meet a service that is still stopping.
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(machine), service_state::Stopped, 20000);
        QVERIFY(!scm.controlService(service.get(), service_control::Stop, &status));
        QCOMPARE(scm.lastError(), scm_error::ServiceNotActive);
    }

    void aServiceWhoseProcessDiedReadsAsStopped() {
        test_support::TestMachine machine;
        registerApi(machine);
        sim::SimScm scm(machine.root());
        ScopedScHandle manager(scm, scm.openScManager(scm_access::ManagerConnect));
        ScopedScHandle service(
            scm, scm.openService(manager.get(), name.c_str(), scm_access::ServiceAllAccess));
        QVERIFY(scm.startService(service.get()));
        // The kill below needs the pid of a service that is fully up.
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(machine), service_state::Running, 20000);

        ::kill(sim::readServiceRunState(machine.root(), "TalvoraQuorvel").pid, SIGKILL);

        // The process had no chance to report its end, so the state must come from noticing that
        // it is gone.
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(machine), service_state::Stopped, 10000);
        ServiceStatusRecord status;
        // A dead process is no error for the query: the call succeeds and reports stopped.
        QVERIFY(scm.queryServiceStatus(service.get(), &status));
        QCOMPARE(status.currentState, service_state::Stopped);
    }

    void aMissingServiceGives1060() {
        test_support::TestMachine machine;
        sim::SimScm scm(machine.root());
        ScopedScHandle manager(scm, scm.openScManager(scm_access::ManagerConnect));
        // No handle is returned on failure, so there is nothing to close and no ScopedScHandle
        // around the call.
        QVERIFY(!scm.openService(manager.get(), name.c_str(), scm_access::ServiceQueryStatus));
        QCOMPARE(scm.lastError(), scm_error::ServiceDoesNotExist);
    }

    // Rights that change the service. They are refused when the handle is opened, before any
    // operation is tried.
    void aStandardUserGetsAccessDenied_data() {
        QTest::addColumn<std::uint32_t>("access");
        QTest::newRow("all access") << scm_access::ServiceAllAccess;
        QTest::newRow("start") << scm_access::ServiceStart;
        QTest::newRow("stop") << scm_access::ServiceStop;
        QTest::newRow("delete") << scm_access::Delete;
    }

    void aStandardUserGetsAccessDenied() {
        QFETCH(std::uint32_t, access);
        test_support::TestMachine machine;
        registerApi(machine);
        machine.setAdministrator(false);
        sim::SimScm scm(machine.root());

        QVERIFY(!scm.openScManager(scm_access::ManagerAllAccess));
        QCOMPARE(scm.lastError(), scm_error::AccessDenied);
        // Connecting stays allowed without elevation; only full access to the manager is refused.
        // The service checks below need this handle.
        ScopedScHandle manager(scm, scm.openScManager(scm_access::ManagerConnect));
        QVERIFY(!scm.openService(manager.get(), name.c_str(), access));
        QCOMPARE(scm.lastError(), scm_error::AccessDenied);
        // Reading the status remains possible, so the refusals above come from the rights asked
        // for and not from the service or the user as such.
        ScopedScHandle query(
            scm, scm.openService(manager.get(), name.c_str(), scm_access::ServiceQueryStatus));
        QVERIFY(query);
    }

    // The user is an administrator here, so the refusals can come only from the rights of the
    // handle used.
    void aHandleCarriesOnlyTheRightsItWasOpenedWith() {
        test_support::TestMachine machine;
        registerApi(machine);
        sim::SimScm scm(machine.root());
        // A manager handle opened just to enumerate lacks the connect right, and so cannot open
        // even a service for reading its status.
        ScopedScHandle enumerating(scm, scm.openScManager(scm_access::ManagerEnumerateService));
        QVERIFY(!scm.openService(enumerating.get(), name.c_str(), scm_access::ServiceQueryStatus));
        QCOMPARE(scm.lastError(), scm_error::AccessDenied);

        ScopedScHandle manager(scm, scm.openScManager(scm_access::ManagerConnect));
        ScopedScHandle query(
            scm, scm.openService(manager.get(), name.c_str(), scm_access::ServiceQueryStatus));
        ServiceStatusRecord status;
        std::uint32_t needed = 0;
        const DelayedAutoStartRecord delayed{1};
        // Each entry pairs a label with a call that returns true on success. The service handle
        // can only query the status and the manager handle can only connect, so every call lacks a
        // right. The two config queries pass no buffer: the right has to be checked first, or they
        // would fail with a complaint about the size instead.
        const std::pair<const char*, std::function<bool()>> calls[] = {
            {"start", [&] { return scm.startService(query.get()); }},
            {"stop",
             [&] { return scm.controlService(query.get(), service_control::Stop, &status); }},
            {"delete", [&] { return scm.deleteService(query.get()); }},
            {"query config",
             [&] { return scm.queryServiceConfig(query.get(), nullptr, 0, &needed); }},
            {"query config 2",
             [&] {
                 return scm.queryServiceConfig2(query.get(), service_config2::Description, nullptr,
                                                0, &needed);
             }},
            {"change config 2",
             [&] {
                 return scm.changeServiceConfig2(query.get(), service_config2::DelayedAutoStartInfo,
                                                 &delayed);
             }},
            {"create", [&] { return scm.createService(manager.get(), newRegistration()) != 0; }},
        };
        for (const auto& [call, run] : calls) {
            // The label names the guilty call in the failure message, as the loop would otherwise
            // hide it.
            QVERIFY2(!run(), call);
            QCOMPARE(scm.lastError(), scm_error::AccessDenied);
        }
    }

    void aServiceMarkedForDeletionGoesWithItsLastHandle() {
        test_support::TestMachine machine;
        registerApi(machine);
        sim::SimScm scm(machine.root());
        ScopedScHandle manager(scm, scm.openScManager(scm_access::ManagerAllAccess));
        ScopedScHandle service(scm,
                               scm.openService(manager.get(), name.c_str(), scm_access::Delete));
        // Deletion only marks the service; the handle it was made through is still open and keeps
        // it in existence.
        QVERIFY(scm.deleteService(service.get()));

        const CreateServiceArgs args = newRegistration();
        // Until then the name is taken, even for a manager with full access.
        QVERIFY(!scm.createService(manager.get(), args));
        QCOMPARE(scm.lastError(), scm_error::ServiceMarkedForDelete);

        // Closes the last handle, which completes the deletion and frees the name for the creation
        // on the next line. The order matters: reset any later and the creation is refused.
        service.reset();
        ScopedScHandle created(scm, scm.createService(manager.get(), args));
        QVERIFY(created);
        // The new path proves that this is a fresh registration and not the old one brought back.
        QCOMPARE(sim::readServiceRecord(machine.root(), "TalvoraQuorvel")
                     ->at("binaryPathName")
                     .get<std::string>(),
                 std::string("\"C:\\Quorvel.exe\""));
    }

    void aRunningServiceMarkedForDeletionStaysUntilItsProcessEnds() {
        test_support::TestMachine machine;
        registerApi(machine);
        sim::SimScm scm(machine.root());
        ScopedScHandle manager(scm, scm.openScManager(scm_access::ManagerAllAccess));
        {
            // The inner block closes the service handle at its end, so that afterwards the running
            // process is the only thing holding the service back.
            ScopedScHandle service(
                scm, scm.openService(manager.get(), name.c_str(), scm_access::ServiceAllAccess));
            QVERIFY(scm.startService(service.get()));
            QTRY_COMPARE_WITH_TIMEOUT(stateOf(machine), service_state::Running, 20000);
            QVERIFY(scm.deleteService(service.get()));
        }
        const CreateServiceArgs args = newRegistration();
        // No handle to the service is open any more, yet the name is still taken because the
        // process lives.
        QVERIFY(!scm.createService(manager.get(), args));
        QCOMPARE(scm.lastError(), scm_error::ServiceMarkedForDelete);

        ::kill(sim::readServiceRunState(machine.root(), "TalvoraQuorvel").pid, SIGTERM);
        // The deletion completes once the process has ended, so creating before this wait could
        // still be refused.
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(machine), service_state::Stopped, 20000);

        ScopedScHandle created(scm, scm.createService(manager.get(), args));
        QVERIFY(created);
    }
};

QTEST_GUILESS_MAIN(SimScmTest)
#include "sim_scm_test.moc"
