#pragma once

#include "platform/sim/sim_root.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// The machine's uninstall registry: the 64-bit key and its WOW6432Node twin,
// each holding one subkey per installed program with its values
// (DisplayName, DisplayVersion, ...). Kept in <sim root>/registry/uninstall.json.
namespace sim {

enum class RegistryView { Native, Wow6432 };

struct UninstallEntry {
    RegistryView view;
    std::string keyName;
    nlohmann::json values;
};

class UninstallRegistry {
public:
    explicit UninstallRegistry(SimRoot root) : root_(std::move(root)) {}

    // The 64-bit key's subkeys, then the WOW6432Node ones, each in the order
    // the registry lists them (by name, ignoring case).
    std::vector<UninstallEntry> entries() const;
    void set(RegistryView view, const std::string& keyName, const nlohmann::json& values) const;
    void remove(RegistryView view, const std::string& keyName) const;

    static const char* keyPath(RegistryView view);

private:
    std::filesystem::path file() const;
    nlohmann::json load() const;

    SimRoot root_;
};

} // namespace sim
