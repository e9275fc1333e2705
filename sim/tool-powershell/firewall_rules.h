#pragma once

#include "platform/sim/sim_root.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// The machine's firewall rules, in <sim root>/firewall/rules.json: an array of
// {"displayName", "direction", "protocol", "localPort": ["8080", ...] or "Any",
//  "action", "profile", "enabled"}.
namespace powershell {

nlohmann::json loadFirewallRules(const sim::SimRoot& machine);
void saveFirewallRules(const sim::SimRoot& machine, const nlohmann::json& rules);

bool hasRule(const nlohmann::json& rules, const std::string& displayName);

// The local ports of every rule with this display name, as Get-NetFirewallPortFilter
// reports them (numbers, ranges such as "8000-8010", or "Any").
std::vector<std::string> rulePorts(const nlohmann::json& rules, const std::string& displayName);

} // namespace powershell
