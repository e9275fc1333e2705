#include "sim_machine.h"

#include <cstdlib>

namespace sim {

std::optional<std::string> SimMachine::environmentVariable(const std::string& name) const {
    // Windows sets these for every process; the machine's settings stand for them.
    if (name == "COMPUTERNAME") {
        return root_.settings().at("computerName").get<std::string>();
    }
    if (name == "USERNAME") {
        return root_.userName();
    }
    const char* value = std::getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
}

std::string SimMachine::executablePath() const {
    return root_.settings().at("managerExecutable").get<std::string>();
}

std::optional<std::string> SimMachine::productVersion() const {
    const auto version = root_.settings().at("managerProductVersion");
    if (version.is_null()) {
        return std::nullopt;
    }
    return version.get<std::string>();
}

void SimMachine::exitProcess(int exitCode) { std::exit(exitCode); }

} // namespace sim
