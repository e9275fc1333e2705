// A service of the simulated machine whose timings are set by
// stand-in-service.json in its own folder (every field optional, in ms):
//   exitAtOnce     an exit code: ends before it connects, as a crash at start
//   connectAfter   before its first report, the connection to the SCM (-1: never)
//   startPending   start pending, then running
//   stopHandler    how long its handler takes to answer a stop request
//   stopPending    stop pending, then stopped
// Without the file it behaves as a prompt service.
#include "platform/scm.h"
#include "platform/sim/sim_service_channel.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

namespace fs = std::filesystem;
using namespace platform;

namespace {

nlohmann::json timings() {
    const fs::path file =
        fs::read_symlink("/proc/self/exe").parent_path() / "stand-in-service.json";
    std::ifstream in(file);
    return in ? nlohmann::json::parse(in, nullptr, false) : nlohmann::json::object();
}

void pause(const nlohmann::json& settings, const char* name) {
    const long long milliseconds = settings.is_object() ? settings.value(name, 0LL) : 0LL;
    if (milliseconds < 0) {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::hours(1));
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace

int main() {
    sigset_t stopRequest;
    sigemptyset(&stopRequest);
    sigaddset(&stopRequest, SIGTERM);
    // Blocked first, so that an early stop request waits for sigwait.
    pthread_sigmask(SIG_BLOCK, &stopRequest, nullptr);
    const nlohmann::json settings = timings();
    if (settings.is_object() && settings.contains("exitAtOnce")) {
        return settings.at("exitAtOnce").get<int>();
    }

    pause(settings, "connectAfter");
    sim::reportOwnServiceState(service_state::StartPending);
    pause(settings, "startPending");
    sim::reportOwnServiceState(service_state::Running);

    int signal = 0;
    sigwait(&stopRequest, &signal);
    pause(settings, "stopHandler");
    sim::reportOwnServiceState(service_state::StopPending);
    pause(settings, "stopPending");
    sim::reportOwnServiceState(service_state::Stopped);
    return 0;
}
