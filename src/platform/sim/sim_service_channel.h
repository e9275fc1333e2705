#pragma once

#include "sim_root.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

// How a simulated service and the simulated SCM talk, as SetServiceStatus and
// the control dispatcher do on Windows: the service writes its current state
// into <sim root>/scm/run/<key>.state; a stop request is SIGTERM to its process.
// The SCM writes the file first when it launches the process, with no report
// yet: a process that never reports has not connected to the SCM.
namespace sim {

// The run-state file as last written, whether or not its process still lives.
struct ServiceRunRecord {
    pid_t pid = 0;
    std::uint32_t state = 1;         // as last reported (or start pending at launch)
    std::uint32_t reports = 0;       // reports made by the process since its launch
    std::uint32_t win32ExitCode = 0; // reported with the stopped state
};

struct ServiceRunState {
    std::uint32_t state = 1; // SERVICE_STOPPED
    pid_t pid = 0;
};

// Lower-case service name: service names are case-insensitive on Windows.
std::string serviceKey(const std::string& serviceName);
std::filesystem::path runStateFile(const SimRoot& root, const std::string& serviceName);

std::optional<ServiceRunRecord> readServiceRunRecord(const SimRoot& root,
                                                     const std::string& serviceName);
void writeServiceRunRecord(const SimRoot& root, const std::string& serviceName,
                           const ServiceRunRecord& record);

// The state as the service last reported it; Stopped when its process is gone.
ServiceRunState readServiceRunState(const SimRoot& root, const std::string& serviceName);

// Called by the service process itself. TALVORA_SIM_ROOT and TALVORA_SIM_SERVICE
// tell it where to report; without them the call does nothing. The first
// report is the service's connection to the SCM.
void reportOwnServiceState(std::uint32_t state, std::uint32_t win32ExitCode = 0);

bool processAlive(pid_t pid);

// Ends every simulated service process of the machine (test teardown).
void killAllServices(const SimRoot& root);

} // namespace sim
