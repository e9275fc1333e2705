#include "recognised_scripts.h"

namespace powershell {

std::optional<std::string>
PowerShellCall::scriptAfter(std::initializer_list<std::string_view> options) const {
    // The one extra argument is the script, so back() is valid even without options.
    if (arguments.size() != options.size() + 1) {
        return std::nullopt;
    }
    std::size_t index = 0;
    for (const std::string_view option : options) {
        if (arguments[index++] != option) {
            return std::nullopt;
        }
    }
    return arguments.back();
}

const std::vector<ScriptHandler>& recognisedScripts() {
    static const std::vector<ScriptHandler> handlers = {runFirewallScript, runStartProcess,
                                                        runUninstallListing};
    return handlers;
}

} // namespace powershell
