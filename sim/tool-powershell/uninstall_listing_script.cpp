// The manager's uninstall-registry listing, used to detect Sage 100.
#include "recognised_scripts.h"
#include "uninstall_listing.h"

#include <iostream>

namespace powershell {

std::optional<int> runUninstallListing(const PowerShellCall& call) {
    const std::optional<std::string> script =
        call.scriptAfter({"-NoProfile", "-ExecutionPolicy", "Bypass", "-Command"});
    if (!script || !sim::isUninstallListingScript(*script)) {
        return std::nullopt;
    }
    try {
        std::cout << sim::uninstallListingOutput(sim::UninstallRegistry(call.machine));
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "Get-ItemProperty : " << error.what() << '\n';
        return 1;
    }
}

} // namespace powershell
