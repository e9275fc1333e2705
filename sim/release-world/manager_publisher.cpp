/*
 * Publishes versions of the manager in the store and puts a build on the simulated machine. A
 * release is zipped, then takes the same path as a package given as raw bytes: the package is
 * written and signed, then the index is read, changed, written and signed. The index comes last so
 * that it does not name a package that is not there yet.
 */
#include "manager_publisher.h"

#include "platform/sim/sim_paths.h"
#include "platform/sim/sim_version_stamp.h"

namespace fs = std::filesystem;

namespace sim {

std::string managerBuild(const std::string& program, const std::string& version) {
    return withVersionStamp(program, version);
}

std::vector<ArchiveEntry> managerPackageFiles(const std::string& build) {
    return {{managerProgramName, build, true}};
}

fs::path managerStoreFolder(const fs::path& store) {
    return store / "releases" / "manager" / "app";
}

nlohmann::ordered_json publishManagerRelease(const fs::path& store, const std::string& baseUrl,
                                             const ManagerReleaseEntry& entry,
                                             const std::vector<ArchiveEntry>& files,
                                             const WorldSigningKey& key,
                                             const std::string& expires) {
    // The zip passes through a temporary file because writeZip writes to a path; the bytes are
    // read back and stored under the versioned name by publishManagerPackage.
    const fs::path archive = managerStoreFolder(store) / "package.zip.tmp";
    writeZip(archive, files);
    const std::string bytes = readWholeFile(archive);
    fs::remove(archive);
    return publishManagerPackage(store, baseUrl, entry, bytes, key, expires);
}

nlohmann::ordered_json publishManagerPackage(const fs::path& store, const std::string& baseUrl,
                                             const ManagerReleaseEntry& entry,
                                             const std::string& bytes, const WorldSigningKey& key,
                                             const std::string& expires) {
    const fs::path folder = managerStoreFolder(store);
    const std::string fileName = "talvora-manager-" + entry.version + ".zip";
    fs::create_directories(folder);
    writeFileAtomically(folder / fileName, bytes);
    signStoreFile(folder / fileName, key);

    const fs::path indexFile = folder / "app-archive.json";
    // Used as it stands for the first publication; an index already in the store replaces it
    // whole.
    nlohmann::ordered_json index = {{"kind", "talvora-manager-versions"},
                                    {"expires", expires},
                                    {"versions", nlohmann::ordered_json::array()}};
    if (fs::exists(indexFile)) {
        index = nlohmann::ordered_json::parse(readWholeFile(indexFile));
    }
    nlohmann::ordered_json versions = nlohmann::ordered_json::array();
    // The list is rebuilt without the version being published, which then goes to the end:
    // publishing 1.0.0 again over 1.0.0, 1.1.0 gives 1.1.0, 1.0.0.
    for (const auto& version : index["versions"]) {
        if (version.value("version", "") != entry.version) {
            versions.push_back(version);
        }
    }
    // The address repeats the path built by managerStoreFolder, so the two must change together.
    // Size and hash come from the same bytes that were written.
    versions.push_back({{"version", entry.version},
                        {"notes", entry.notes},
                        {"mandatory", entry.mandatory},
                        {"minimumVersion", entry.minimumVersion},
                        {"package",
                         {{"url", baseUrl + "/releases/manager/app/" + fileName},
                          {"size", bytes.size()},
                          {"sha256", sha256Hex(bytes)}}}});
    // Set again on an existing index too, so each publication gives a new expiry to the whole
    // list, older versions included.
    index["kind"] = "talvora-manager-versions";
    index["expires"] = expires;
    index["versions"] = versions;
    writeFileAtomically(indexFile, index.dump(2));
    // The signature must follow every rewrite of the index, as the former one covers the old
    // content.
    signStoreFile(indexFile, key);
    return index;
}

void installManager(const SimRoot& root, const std::string& build) {
    const fs::path program =
        SimPaths(root).toHost(std::string(managerInstallFolder) + "\\" + managerProgramName);
    fs::create_directories(program.parent_path());
    writeFileAtomically(program, build);
    // The execute bits are added to the permissions the written file already has, so the host can
    // start it.
    fs::permissions(program, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add);
}

} // namespace sim
