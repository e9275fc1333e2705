#pragma once

#include "platform/sim/sim_root.h"
#include "store_publisher.h"
#include "world_signing_key.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// The manager's own releases in the world's store, and the manager installed
// on the simulated machine. Each build of the manager is the one built
// program stamped with its version (see sim_version_stamp.h):
//   releases/manager/app/app-archive.json (+ .sig), the signed index of
//     versions, which says what it is and until when it may be trusted,
//   releases/manager/app/talvora-manager-<version>.zip (+ .sig), each package.
namespace sim {

inline constexpr const char* managerInstallFolder = "C:\\Program Files\\Talvora Manager";
inline constexpr const char* managerProgramName = "TalvoraManager.exe";

struct ManagerReleaseEntry {
    std::string version;
    std::string notes;
    bool mandatory = false;
    std::string minimumVersion = "0.0.0";
};

// The built program as the given version of the manager.
std::string managerBuild(const std::string& program, const std::string& version);
// A package holding the program as TalvoraManager.exe.
std::vector<ArchiveEntry> managerPackageFiles(const std::string& build);

std::filesystem::path managerStoreFolder(const std::filesystem::path& store);

// Writes and signs the package, and adds the version to the signed index
// (replacing an entry of the same version). Returns the index.
nlohmann::ordered_json
publishManagerRelease(const std::filesystem::path& store, const std::string& baseUrl,
                      const ManagerReleaseEntry& entry, const std::vector<ArchiveEntry>& files,
                      const WorldSigningKey& key, const std::string& expires = defaultExpiry());

// The same with the package's bytes as they are, archive or not.
nlohmann::ordered_json publishManagerPackage(const std::filesystem::path& store,
                                             const std::string& baseUrl,
                                             const ManagerReleaseEntry& entry,
                                             const std::string& package, const WorldSigningKey& key,
                                             const std::string& expires = defaultExpiry());

// Puts the build at C:\Program Files\Talvora Manager\TalvoraManager.exe.
void installManager(const SimRoot& root, const std::string& build);

} // namespace sim
