#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// Each published Objets Métiers installer is the one stand-in program with
// its own description appended (an executable ignores bytes after its end),
// so every installer is a distinct file that knows which build it installs,
// whatever name its copy is given.
namespace sim {

struct InstallerBuild {
    int sageMajor;
    std::string fileName;       // Objets100c_1100.exe
    std::string displayName;    // Sage 100 Objets Metiers 11.00
    std::string displayVersion; // 11.00
};

// The builds of the store, for Sage 9, 10 and 11.
const std::vector<InstallerBuild>& objetsMetiersBuilds();

std::string stampedInstaller(const std::string& program, const InstallerBuild& build);
// The build stamped at the end of the file, or nothing when it carries none.
std::optional<InstallerBuild> readInstallerStamp(const std::filesystem::path& file);

} // namespace sim
