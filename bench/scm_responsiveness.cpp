// How long the interface's event loop stalls while the manager starts and
// stops a slow service: StartServiceW waits 1.5 s for the service to connect,
// ControlService 1 s for its handler. A 1 ms timer runs all along; its largest
// lateness in each run is the run's longest stall. Prints the median, minimum
// and maximum over the runs against the 16 ms of one frame at 60 Hz.
#include "platform/platform.h"
#include "platform/sim/sim_backends.h"
#include "platform/sim/sim_root.h"
#include "platform/sim/sim_scm.h"
#include "platform/sim/sim_service_channel.h"
#include "services/windows_service.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <iostream>
#include <vector>

using namespace platform;

namespace {

constexpr int runs = 5;
constexpr double frameMilliseconds = 16.0;

void installSlowService(const sim::SimRoot& root) {
    const std::string folder = WindowsServiceManager::defaultInstallPath.toStdString();
    const auto hostFolder = paths().toHost(folder);
    std::filesystem::create_directories(hostFolder);
    std::filesystem::copy_file(TALVORA_STAND_IN_SERVICE_BINARY, hostFolder / "Quorvel.exe",
                               std::filesystem::copy_options::overwrite_existing);
    sim::writeFileAtomically(
        hostFolder / "stand-in-service.json",
        R"({"connectAfter": 1500, "startPending": 300, "stopHandler": 1000, "stopPending": 300})");
    sim::writeFileAtomically(hostFolder / "appsettings.json", "{}");
    sim::SimScm scm(root);
    ScopedScHandle manager(scm, scm.openScManager(scm_access::ManagerAllAccess));
    const std::u16string name = WindowsServiceManager::serviceName.toStdU16String();
    const std::u16string binary = (QLatin1Char('"') + WindowsServiceManager::defaultInstallPath +
                                   QStringLiteral("\\Quorvel.exe\""))
                                      .toStdU16String();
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

// The same loop with nothing to do for as long as a start and stop take: what
// the machine itself costs (other processes, scheduling).
QCoro::Task<> idle(bool& done, QEventLoop& loop) {
    QTimer::singleShot(4000, &loop, [&] {
        done = true;
        loop.quit();
    });
    co_return;
}

QCoro::Task<> startAndStop(bool& done, QEventLoop& loop) {
    const ServiceResult started = co_await WindowsServiceManager::startService();
    const ServiceResult stopped = co_await WindowsServiceManager::stopService();
    if (!started.succeeded || !stopped.succeeded) {
        std::cerr << "  start: " << started.message.toStdString()
                  << "; stop: " << stopped.message.toStdString() << '\n';
    }
    done = true;
    loop.quit();
}

// The longest lateness of a 1 ms timer, in ms, while `work` runs; `work`
// quits the loop when done.
template <typename Work> double longestStall(Work work) {
    QEventLoop loop;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worst = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, now - last - 1'000'000);
        last = now;
    });
    bool done = false;
    clock.start();
    ticker.start();
    auto run = work(done, loop);
    if (!done) {
        loop.exec();
    }
    return double(worst) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    const sim::SimRoot root(folder.path().toStdString());
    root.reset();
    qputenv("TALVORA_SIM_ROOT", folder.path().toUtf8());
    install(sim::makeBackends(root));
    installSlowService(root);

    std::vector<double> stalls;
    std::vector<double> idleStalls;
    for (int i = 0; i < runs; ++i) {
        stalls.push_back(longestStall(startAndStop));
        idleStalls.push_back(longestStall(idle));
        std::cout << "run " << i + 1 << ": longest stall " << stalls.back()
                  << " ms (idle loop: " << idleStalls.back() << " ms)\n";
    }
    sim::killAllServices(root);
    install({});

    std::sort(stalls.begin(), stalls.end());
    std::sort(idleStalls.begin(), idleStalls.end());
    std::cout << "scm_responsiveness: start and stop of a slow service (connects after 1.5 s, stop "
                 "handler 1 s), "
              << runs << " runs; longest event-loop stall per run: median "
              << stalls[stalls.size() / 2] << " ms, min " << stalls.front() << " ms, max "
              << stalls.back() << " ms (one frame: " << frameMilliseconds << " ms) -> "
              << (stalls.back() <= frameMilliseconds ? "within" : "OVER") << " a frame\n";
    return 0;
}
