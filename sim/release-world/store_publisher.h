#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "installer_stamp.h"

// Fills a release store folder as the maker's store lays it out:
//   releases/api/<Sage major>/latest.json and the release's ZIP archive,
//   objets100c/Objets100c_<build>.exe and their .sha256 files.
namespace sim {

// A name ending with "/" is a folder entry, without content.
struct ArchiveEntry {
    std::string name;
    std::string content;
    // Archived with Unix mode 0755, as a program built on Unix would be.
    bool executable = false;
};

void writeZip(const std::filesystem::path& file, const std::vector<ArchiveEntry>& entries);
std::string sha256Hex(const std::string& bytes);

// The files of an API release: the service program, its settings with the
// API's sections, its dependency manifest naming Objets100cLib/<major>.0.0,
// its runtime configuration and its web folder.
std::vector<ArchiveEntry> apiReleaseFiles(const std::string& serviceProgram, int sageMajor,
                                          const std::string& version);

// Writes the archive and latest.json (with size and sha256) for one Sage
// line; returns the descriptor.
nlohmann::ordered_json publishApiRelease(const std::filesystem::path& store, const std::string& baseUrl,
                                         int sageMajor, const std::string& version,
                                         const std::vector<ArchiveEntry>& files);

// One installer, with "<digest>  <name>\n" beside it.
void publishObjetsMetiersInstaller(const std::filesystem::path& store, const std::string& installerProgram,
                                   const InstallerBuild& build);
// The installers for Sage 9, 10 and 11.
void publishObjetsMetiersInstallers(const std::filesystem::path& store, const std::string& installerProgram);

} // namespace sim
