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
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

fs::path runStateFile(const SimRoot& root, const std::string& serviceName) {
    return root.runFolder() / (serviceKey(serviceName) + ".state");
}

bool processAlive(pid_t pid) {
    if (pid <= 0 || ::kill(pid, 0) != 0) {
        return false;
    }
    // A zombie still answers kill(); its state letter in /proc says Z.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = content.rfind(')');
    return close == std::string::npos || close + 2 >= content.size() || content[close + 2] != 'Z';
}

ServiceRunState readServiceRunState(const SimRoot& root, const std::string& serviceName) {
    ServiceRunState result;
    const fs::path file = runStateFile(root, serviceName);
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        return result;
    }
    try {
        const auto json = nlohmann::json::parse(readWholeFile(file));
        const auto pid = json.at("pid").get<pid_t>();
        if (processAlive(pid)) {
            result.pid = pid;
            result.state = json.at("state").get<std::uint32_t>();
        }
    } catch (const std::exception&) {
        // A state file being replaced reads as stopped for this one query.
    }
    return result;
}

void reportOwnServiceState(std::uint32_t state) {
    const char* root = std::getenv("TALVORA_SIM_ROOT");
    const char* service = std::getenv("TALVORA_SIM_SERVICE");
    if (!root || !service) {
        return;
    }
    const nlohmann::json json = {{"pid", ::getpid()}, {"state", state}};
    writeFileAtomically(runStateFile(SimRoot(root), service), json.dump());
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
        try {
            const auto pid = nlohmann::json::parse(readWholeFile(entry.path())).at("pid").get<pid_t>();
            if (processAlive(pid)) {
                ::kill(pid, SIGKILL);
                for (int i = 0; i < 200 && processAlive(pid); ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
        } catch (const std::exception&) {
        }
    }
}

} // namespace sim
