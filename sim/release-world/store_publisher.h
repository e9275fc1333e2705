#pragma once

#include "installer_stamp.h"
#include "world_signing_key.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// Fills a release store folder as the maker's store lays it out, signing as
// the maker does:
//   releases/api/<Sage major>/latest.json (+ .sig) and the release's ZIP archive,
//   objets100c/Objets100c_<build>.exe and objets100c/manifest.json (+ .sig),
//   which gives each installer's size, SHA-256 digest and version.
// Each signed description says what it is ("kind", and for a descriptor its
// "sageLine") and until when it may be trusted ("expires").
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

// The "expires" of what is published unless told otherwise: 30 days from now,
// as the maker signs the store again every few weeks.
std::string defaultExpiry();
// An ISO 8601 date-time in UTC, `seconds` from now (negative: in the past).
std::string expiryIn(long long seconds);

// Writes "<file>.sig", the detached signature of the file's exact bytes.
void signStoreFile(const std::filesystem::path& file, const WorldSigningKey& key);

// Writes the archive and the signed latest.json (with size and sha256) for
// one Sage line; returns the descriptor.
nlohmann::ordered_json
publishApiRelease(const std::filesystem::path& store, const std::string& baseUrl, int sageMajor,
                  const std::string& version, const std::vector<ArchiveEntry>& files,
                  const WorldSigningKey& key, const std::string& expires = defaultExpiry());

// One installer, listed in the signed manifest beside the others.
void publishObjetsMetiersInstaller(const std::filesystem::path& store,
                                   const std::string& installerProgram, const InstallerBuild& build,
                                   const WorldSigningKey& key,
                                   const std::string& expires = defaultExpiry());
// The installers for Sage 9, 10 and 11.
void publishObjetsMetiersInstallers(const std::filesystem::path& store,
                                    const std::string& installerProgram, const WorldSigningKey& key,
                                    const std::string& expires = defaultExpiry());

} // namespace sim
