#pragma once

#include "platform/sim/sim_root.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The stand-in powershell runs only the scripts it recognises, each in its own
// file. A handler looks at the whole call; when the call is not its script it
// returns nothing, otherwise it runs the script and returns the exit code.
namespace powershell {

struct PowerShellCall {
    sim::SimRoot machine;
    std::vector<std::string> arguments;

    // The script text when the arguments are exactly these options followed by it.
    std::optional<std::string> scriptAfter(std::initializer_list<std::string_view> options) const;
};

using ScriptHandler = std::optional<int> (*)(const PowerShellCall& call);

// Every recognised script; main tries them in this order.
const std::vector<ScriptHandler>& recognisedScripts();

std::optional<int> runFirewallScript(const PowerShellCall& call);
std::optional<int> runStartProcess(const PowerShellCall& call);
std::optional<int> runUninstallListing(const PowerShellCall& call);

} // namespace powershell
