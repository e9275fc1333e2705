/*
 * Keeps the simulated firewall rules as one JSON array on disk and answers questions about them by
 * display name. Loading and saving handle the whole array, so a change means load, edit, save; the
 * two lookups work on an array already loaded and touch no file.
 */
#include "firewall_rules.h"

#include <filesystem>

namespace powershell {
namespace {

std::filesystem::path rulesFile(const sim::SimRoot& machine) {
    return machine.folder() / "firewall" / "rules.json";
}

} // namespace

nlohmann::json loadFirewallRules(const sim::SimRoot& machine) {
    const auto file = rulesFile(machine);
    // A machine with no rules file yet simply has no rules.
    if (!std::filesystem::exists(file)) {
        return nlohmann::json::array();
    }
    return nlohmann::json::parse(sim::readWholeFile(file));
}

void saveFirewallRules(const sim::SimRoot& machine, const nlohmann::json& rules) {
    sim::writeFileAtomically(rulesFile(machine), rules.dump(2));
}

bool hasRule(const nlohmann::json& rules, const std::string& displayName) {
    for (const auto& rule : rules) {
        if (rule.value("displayName", "") == displayName) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> rulePorts(const nlohmann::json& rules, const std::string& displayName) {
    std::vector<std::string> ports;
    for (const auto& rule : rules) {
        if (rule.value("displayName", "") != displayName) {
            continue;
        }
        // A string such as "Any" gives one entry, an array one per port. Several rules with the
        // same name add up.
        const auto& localPort = rule.at("localPort");
        if (localPort.is_string()) {
            ports.push_back(localPort.get<std::string>());
        } else {
            for (const auto& port : localPort) {
                ports.push_back(port.get<std::string>());
            }
        }
    }
    return ports;
}

} // namespace powershell
