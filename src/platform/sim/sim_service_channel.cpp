/*
 * Shares the state of services between processes through one small JSON file per service. A
 * service reports by rewriting its own file with its pid, and readers parse that file afresh at
 * each query. The file outlives its process, so readServiceRunState and killAllServices also ask
 * processAlive about the recorded pid before they act on it, while readServiceRunRecord returns
 * what was written.
 */
#include "sim_service_channel.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace sim {

std::string serviceKey(const std::string& serviceName) {
    std::string key = serviceName;
    // The lambda takes unsigned char because tolower is undefined for negative char values, which
    // UTF-8 bytes can be.
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

fs::path runStateFile(const SimRoot& root, const std::string& serviceName) {
    return root.runFolder() / (serviceKey(serviceName) + ".state");
}

bool processAlive(pid_t pid) {
    // To kill(), zero and negative pids mean process groups, so they are refused first. Signal 0
    // only tests for existence and sends nothing.
    if (pid <= 0 || ::kill(pid, 0) != 0) {
        return false;
    }
    // A zombie still answers kill(); its state letter in /proc says Z.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself contain ')', so the last one is
    // searched: in "42 (a) b) Z 1" the state is two characters after it. If the file gives no
    // answer, the success of kill() stands.
    const auto close = content.rfind(')');
    return close == std::string::npos || close + 2 >= content.size() || content[close + 2] != 'Z';
}

std::optional<ServiceRunRecord> readServiceRunRecord(const SimRoot& root,
                                                     const std::string& serviceName) {
    const fs::path file = runStateFile(root, serviceName);
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        return std::nullopt;
    }
    try {
        const auto json = nlohmann::json::parse(readWholeFile(file));
        ServiceRunRecord record;
        record.pid = json.at("pid").get<pid_t>();
        record.state = json.at("state").get<std::uint32_t>();
        // A record without a count is taken as one report, so its service reads as connected. A
        // missing pid or state instead throws, and the record reads as absent.
        record.reports = json.value("reports", 1U);
        record.win32ExitCode = json.value("win32ExitCode", 0U);
        return record;
    } catch (const std::exception&) {
        // A state file being replaced reads as absent for this one query.
        return std::nullopt;
    }
}

void writeServiceRunRecord(const SimRoot& root, const std::string& serviceName,
                           const ServiceRunRecord& record) {
    const nlohmann::json json = {{"pid", record.pid},
                                 {"state", record.state},
                                 {"reports", record.reports},
                                 {"win32ExitCode", record.win32ExitCode}};
    writeFileAtomically(runStateFile(root, serviceName), json.dump());
}

ServiceRunState readServiceRunState(const SimRoot& root, const std::string& serviceName) {
    ServiceRunState result;
    const auto record = readServiceRunRecord(root, serviceName);
    // Otherwise the result keeps its defaults, stopped with pid 0.
    if (record && processAlive(record->pid)) {
        result.pid = record->pid;
        result.state = record->state;
    }
    return result;
}

void reportOwnServiceState(std::uint32_t state, std::uint32_t win32ExitCode) {
    // The count lives in the process, so a restarted service begins again at 1.
    static std::uint32_t reports = 0;
    const char* root = std::getenv("TALVORA_SIM_ROOT");
    const char* service = std::getenv("TALVORA_SIM_SERVICE");
    if (!root || !service) {
        return;
    }
    writeServiceRunRecord(SimRoot(root), service, {::getpid(), state, ++reports, win32ExitCode});
}

void killAllServices(const SimRoot& root) {
    std::error_code ec;
    if (!fs::exists(root.runFolder(), ec)) {
        return;
    }
    for (const auto& entry : fs::directory_iterator(root.runFolder(), ec)) {
        if (entry.path().extension() != ".state") {
            continue;
        }
        // Caught per file, so that one unreadable record does not keep the remaining services from
        // being ended.
        try {
            const auto pid =
                nlohmann::json::parse(readWholeFile(entry.path())).at("pid").get<pid_t>();
            if (processAlive(pid)) {
                ::kill(pid, SIGKILL);
                // SIGKILL takes effect asynchronously, so this waits up to 200 × 5 ms, about one
                // second per service. A zombie already counts as gone.
                for (int i = 0; i < 200 && processAlive(pid); ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
        } catch (const std::exception&) {
        }
    }
}

} // namespace sim
