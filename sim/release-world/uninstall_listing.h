#pragma once

#include "uninstall_registry.h"

#include <string>

// What the manager's uninstall-registry script prints on Windows PowerShell:
// the entries whose DisplayName is like "*Sage 100*", reduced to DisplayName
// and DisplayVersion, in ConvertTo-Json -Depth 2 form: nothing for none, one
// object for one, an array of objects for several.
namespace sim {

bool isUninstallListingScript(const std::string& script);
std::string uninstallListingOutput(const UninstallRegistry& registry);

} // namespace sim
