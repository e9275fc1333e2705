#pragma once

#include "platform/sim/sim_root.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

// Where the release side of the simulated world lives on the machine: the
// world's folder (<sim root>/world), its configuration file shared with the
// world server, and the release store folder that the server serves.
namespace sim {

std::filesystem::path worldFolder(const SimRoot& root);
std::filesystem::path releaseStoreFolder(const SimRoot& root);

// The world's configuration (an empty object when it has none).
nlohmann::json worldConfig(const SimRoot& root);
void setWorldConfig(const SimRoot& root, const std::string& key, const nlohmann::json& value);

// "objetsMetiersInstallerExitCode": the code the Objets Métiers installer
// exits with; 0 (a successful installation) when the world does not say.
int objetsMetiersInstallerExitCode(const SimRoot& root);

} // namespace sim
