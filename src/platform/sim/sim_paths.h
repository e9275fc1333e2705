#pragma once

#include "../paths.h"
#include "sim_root.h"

namespace sim {

// X:\a\b lives at <sim root>/drives/x/a/b.
class SimPaths : public platform::Paths {
public:
    explicit SimPaths(SimRoot root) : root_(std::move(root)) {}

    std::filesystem::path toHost(const std::string& windowsPath) const override;
    std::string fromHost(const std::filesystem::path& hostPath) const override;
    std::string tempFolder() const override;
    void writeFileAtomically(const std::filesystem::path& hostFile,
                             const std::string& content) const override;

private:
    SimRoot root_;
};

} // namespace sim
