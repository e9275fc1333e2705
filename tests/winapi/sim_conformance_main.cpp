#include "conformance_suite.h"
#include "conformance_version.h"
#include "platform/platform.h"
#include "platform/sim/sim_backends.h"
#include "platform/sim/sim_service_channel.h"

#include <csignal>
#include <iostream>
#include <unistd.h>

namespace fs = std::filesystem;

// The conformance suite against the simulated machine, in a fresh one of its own.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: winapi_conformance_sim <stand-in service executable> <program that is "
                     "no service>\n";
        return 2;
    }
    const fs::path folder =
        fs::temp_directory_path() / ("talvora-winapi-" + std::to_string(::getpid()));
    const sim::SimRoot root(folder);
    root.reset();
    root.setSetting("managerProductVersion", CONFORMANCE_PRODUCT_VERSION);
    platform::install(sim::makeBackends(root));

    conformance::Subject subject;
    subject.standInService = argv[1];
    subject.notAService = argv[2];
    subject.storeFolder = root.userFolder() / "store";
    subject.killProcess = [](std::uint32_t processId) {
        return ::kill(pid_t(processId), SIGKILL) == 0;
    };
    const int result = conformance::runSuite(subject);

    sim::killAllServices(root);
    platform::install({});
    fs::remove_all(folder);
    return result;
}
