#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

#include "sim_root.h"

// How a simulated service and the simulated SCM talk, as SetServiceStatus and
// the control dispatcher do on Windows: the service writes its current state
// into <sim root>/scm/run/<key>.state; a stop request is SIGTERM to its process.
namespace sim {

struct ServiceRunState {
    std::uint32_t state = 1; // SERVICE_STOPPED
    pid_t pid = 0;
};

// Lower-case service name: service names are case-insensitive on Windows.
std::string serviceKey(const std::string& serviceName);
std::filesystem::path runStateFile(const SimRoot& root, const std::string& serviceName);

// The state as the service last reported it; Stopped when its process is gone.
ServiceRunState readServiceRunState(const SimRoot& root, const std::string& serviceName);

// Called by the service process itself. TALVORA_SIM_ROOT and TALVORA_SIM_SERVICE
// tell it where to report; without them the call does nothing.
void reportOwnServiceState(std::uint32_t state);

bool processAlive(pid_t pid);

// Ends every simulated service process of the machine (test teardown).
void killAllServices(const SimRoot& root);

} // namespace sim
