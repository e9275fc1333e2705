#include "platform/scm.h"
#include "platform/sim/sim_service_channel.h"

#include <chrono>
#include <csignal>
#include <thread>

// Stands in for the API service on the simulated machine: start pending, then
// running; on a stop request (SIGTERM) stop pending, then stopped. Each pending
// state lasts a second so that the suite sees it.
int main() {
    sigset_t stopRequest;
    sigemptyset(&stopRequest);
    sigaddset(&stopRequest, SIGTERM);
    // Blocked first, so that an early stop request waits for sigwait.
    pthread_sigmask(SIG_BLOCK, &stopRequest, nullptr);

    sim::reportOwnServiceState(platform::service_state::StartPending);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    sim::reportOwnServiceState(platform::service_state::Running);

    int signal = 0;
    sigwait(&stopRequest, &signal);
    sim::reportOwnServiceState(platform::service_state::StopPending);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    sim::reportOwnServiceState(platform::service_state::Stopped);
    return 0;
}
