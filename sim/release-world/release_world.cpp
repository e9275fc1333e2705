/*
 * Derives the world's paths from the simulation root and keeps its settings in one JSON file. Each
 * read parses the file afresh; a write loads the whole object, changes one key and replaces the
 * file, so the other settings survive.
 */
#include "release_world.h"

namespace sim {
namespace {

std::filesystem::path configFile(const SimRoot& root) {
    return worldFolder(root) / "config.json";
}

} // namespace

std::filesystem::path worldFolder(const SimRoot& root) {
    return root.folder() / "world";
}

std::filesystem::path releaseStoreFolder(const SimRoot& root) {
    return worldFolder(root) / "store";
}

nlohmann::json worldConfig(const SimRoot& root) {
    if (!std::filesystem::exists(configFile(root))) {
        return nlohmann::json::object();
    }
    return nlohmann::json::parse(readWholeFile(configFile(root)));
}

void setWorldConfig(const SimRoot& root, const std::string& key, const nlohmann::json& value) {
    nlohmann::json config = worldConfig(root);
    config[key] = value;
    writeFileAtomically(configFile(root), config.dump(2));
}

int objetsMetiersInstallerExitCode(const SimRoot& root) {
    // The 0 covers an absent key; a null or a string there raises a type error.
    return worldConfig(root).value("objetsMetiersInstallerExitCode", 0);
}

} // namespace sim
