#pragma once

#include "../paths.h"
#include "sim_root.h"

namespace sim {

// X:\a\b lives at <sim root>/drives/x/a/b and \\server\share\a at
// <sim root>/unc/server/share/a. Each component names an existing entry
// whatever its case, as on Windows; a new entry keeps the case it is given.
// Trailing dots and spaces of a component are dropped, as Windows does.
// Without administrator rights, writes under C:\Program Files, C:\Program
// Files (x86) and C:\Windows are refused with 5, as UAC does.
class SimPaths : public platform::Paths {
public:
    explicit SimPaths(SimRoot root) : root_(std::move(root)) {}

    std::filesystem::path toHost(const std::string& windowsPath) const override;
    std::string fromHost(const std::filesystem::path& hostPath) const override;
    std::string tempFolder() const override;
    void writeFileAtomically(const std::filesystem::path& hostFile,
                             const std::string& content) const override;
    void createDirectories(const std::filesystem::path& hostFolder) const override;
    void flushFile(const std::filesystem::path& hostFile) const override;

    // Whether the machine's user may create or change entries at this host path.
    bool mayWrite(const std::filesystem::path& hostPath) const;

private:
    SimRoot root_;
};

} // namespace sim
