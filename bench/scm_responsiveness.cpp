// How long the interface's event loop stalls while the manager starts and
// stops a slow service: StartServiceW waits 1.5 s for the service to connect,
// ControlService 1 s for its handler; against the same loop left idle for as
// long.
#include "platform/platform.h"
#include "platform/sim/sim_backends.h"
#include "platform/sim/sim_root.h"
#include "platform/sim/sim_scm.h"
#include "platform/sim/sim_service_channel.h"
#include "probe.h"
#include "services/windows_service.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <iostream>

using namespace platform;

namespace {

// Registers the service through a SimScm of its own; the registration reaches the manager through
// the root that both work on.
void installSlowService(const sim::SimRoot& root) {
    const std::string folder = WindowsServiceManager::defaultInstallPath.toStdString();
    const auto hostFolder = paths().toHost(folder);
    std::filesystem::create_directories(hostFolder);
    std::filesystem::copy_file(TALVORA_STAND_IN_SERVICE_BINARY, hostFolder / "Quorvel.exe",
                               std::filesystem::copy_options::overwrite_existing);
    // Times in milliseconds. A manager that made the start or stop call on its loop's own thread
    // would show a stall near 1500 or 1000, far above the goal of 16 set in main().
    sim::writeFileAtomically(
        hostFolder / "stand-in-service.json",
        R"({"connectAfter": 1500, "startPending": 300, "stopHandler": 1000, "stopPending": 300})");
    sim::writeFileAtomically(hostFolder / "appsettings.json", "{}");
    sim::SimScm scm(root);
    ScopedScHandle manager(scm, scm.openScManager(scm_access::ManagerAllAccess));
    const std::u16string name = WindowsServiceManager::serviceName.toStdU16String();
    // Quoted, as Windows expects, so that a space in the folder's path cannot split the command.
    const std::u16string binary = (QLatin1Char('"') + WindowsServiceManager::defaultInstallPath +
                                   QStringLiteral("\\Quorvel.exe\""))
                                      .toStdU16String();
    // Registered for start on demand, so it runs when startAndStop() asks for it.
    ScopedScHandle service(
        scm,
        scm.createService(manager.get(), {name.c_str(), name.c_str(), scm_access::ServiceAllAccess,
                                          ServiceWin32OwnProcess, ServiceDemandStart,
                                          ServiceErrorNormal, binary.c_str()}));
    if (!service) {
        throw std::runtime_error("the slow service cannot be registered: " +
                                 std::to_string(scm.lastError()));
    }
}

// done is set even when a step reports failure, so the wait in main() ends and the messages show
// on the error output; the stop is tried whatever the start answered. done is a reference kept
// across suspensions, so the caller's variable has to outlive the coroutine.
QCoro::Task<> startAndStop(bool& done) {
    const ServiceResult started = co_await WindowsServiceManager::startService();
    const ServiceResult stopped = co_await WindowsServiceManager::stopService();
    if (!started.succeeded || !stopped.succeeded) {
        std::cerr << "  start: " << started.message.toStdString()
                  << "; stop: " << stopped.message.toStdString() << '\n';
    }
    done = true;
}

} // namespace

int main(int argc, char** argv) {
    bench::TimedApplication<QCoreApplication> application(argc, argv);
    QTemporaryDir folder;
    const sim::SimRoot root(folder.path().toStdString());
    root.reset();
    // Processes started later inherit the variable, so it is set before the service is installed
    // or started.
    qputenv("TALVORA_SIM_ROOT", folder.path().toUtf8());
    install(sim::makeBackends(root));
    installSlowService(root);

    bench::Samples stalls;
    for (int i = 0; i < bench::runs(); ++i) {
        QElapsedTimer clock;
        clock.start();
        {
            const bench::StallProbe probe;
            bool done = false;
            auto run = startAndStop(done);
            bench::spinUntil([&] { return done; });
            stalls.values.push_back(probe.longestMilliseconds());
        }
        // The same loop with nothing to do for as long: what the machine
        // itself costs (other processes, scheduling).
        const bench::StallProbe idle;
        // The clock was started before startAndStop(), so a start and stop that took 3.4 s is
        // followed by 3.4 s of idle loop; a shorter one would have fewer chances to meet a long
        // stall.
        bench::spinFor(int(clock.elapsed()));
        stalls.references.push_back(idle.longestMilliseconds());
    }
    // Done while the simulated machine's folder still exists: it is removed on return, and a
    // service left running would outlive it.
    sim::killAllServices(root);
    install({});
    bench::report(QStringLiteral("stall during a start and a stop of a slow service"),
                  QStringLiteral("ms"), stalls, QStringLiteral("idle loop"), 16, false);
    return 0;
}
