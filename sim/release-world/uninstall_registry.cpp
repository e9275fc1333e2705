/*
 * Keeps both uninstall keys in one JSON file, nested as key path, subkey name, values. Nothing is
 * cached: a read parses the file, and a change loads it whole, edits it in memory and replaces it.
 */
#include "uninstall_registry.h"

#include <algorithm>
#include <cctype>

namespace sim {
namespace {

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

// These strings are also the top-level keys of the saved file; changing one would hide the entries
// already stored under it.
const char* UninstallRegistry::keyPath(RegistryView view) {
    return view == RegistryView::Native
               ? "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
               : "HKLM\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
}

std::filesystem::path UninstallRegistry::file() const {
    return root_.folder() / "registry" / "uninstall.json";
}

nlohmann::json UninstallRegistry::load() const {
    if (!std::filesystem::exists(file())) {
        return nlohmann::json::object();
    }
    return nlohmann::json::parse(readWholeFile(file()));
}

std::vector<UninstallEntry> UninstallRegistry::entries() const {
    const nlohmann::json registry = load();
    std::vector<UninstallEntry> all;
    for (const RegistryView view : {RegistryView::Native, RegistryView::Wow6432}) {
        const auto key = registry.find(keyPath(view));
        if (key == registry.end()) {
            continue;
        }
        std::vector<UninstallEntry> subkeys;
        for (const auto& [name, values] : key->items()) {
            subkeys.push_back({view, name, values});
        }
        // The JSON object yields its names in byte order, where "Zeta" comes before "alpha";
        // comparing lowered names puts "alpha" first. Being stable, the sort leaves names that
        // differ only in case in byte order.
        std::stable_sort(subkeys.begin(), subkeys.end(),
                         [](const UninstallEntry& a, const UninstallEntry& b) {
                             return lowered(a.keyName) < lowered(b.keyName);
                         });
        all.insert(all.end(), subkeys.begin(), subkeys.end());
    }
    return all;
}

void UninstallRegistry::set(RegistryView view, const std::string& keyName,
                            const nlohmann::json& values) const {
    nlohmann::json registry = load();
    // Creates the key and the subkey when absent. The values of an existing subkey are replaced as
    // a whole, not merged.
    registry[keyPath(view)][keyName] = values;
    writeFileAtomically(file(), registry.dump(2));
}

void UninstallRegistry::remove(RegistryView view, const std::string& keyName) const {
    nlohmann::json registry = load();
    // Without this check [] would insert a null for the missing key, and erase raises a type error
    // on null.
    if (registry.contains(keyPath(view))) {
        registry[keyPath(view)].erase(keyName);
        writeFileAtomically(file(), registry.dump(2));
    }
}

} // namespace sim
