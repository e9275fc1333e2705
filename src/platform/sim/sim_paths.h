#pragma once

#include "../paths.h"
#include "../security_descriptor.h"
#include "sim_root.h"

#include <optional>

namespace sim {

// X:\a\b lives at <sim root>/drives/x/a/b and \\server\share\a at
// <sim root>/unc/server/share/a. Each component names an existing entry
// whatever its case, as on Windows; a new entry keeps the case it is given.
// Trailing dots and spaces of a component are dropped, as Windows does.
// Without administrator rights, writes under C:\Program Files, C:\Program
// Files (x86) and C:\Windows are refused with 5, as UAC does. An entry that
// was given a DACL (sim_file_security.h) is opened only as that DACL allows:
// a non-elevated process holds the user's SID, Users, Authenticated Users,
// INTERACTIVE and Everyone; an elevated one Administrators as well.
class SimPaths : public platform::Paths {
public:
    explicit SimPaths(SimRoot root) : root_(std::move(root)) {}

    std::filesystem::path toHost(const std::string& windowsPath) const override;
    std::string fromHost(const std::filesystem::path& hostPath) const override;
    std::string tempFolder() const override;
    std::string desktopFolder() const override;
    void writeFileAtomically(const std::filesystem::path& hostFile,
                             const std::string& content) const override;
    void writeProtectedFileAtomically(const std::filesystem::path& hostFile,
                                      const std::string& content) const override;
    void protectFile(const std::filesystem::path& hostFile) const override;
    std::string readFile(const std::filesystem::path& hostFile) const override;
    void createDirectories(const std::filesystem::path& hostFolder) const override;
    void flushFile(const std::filesystem::path& hostFile) const override;
    void rename(const std::filesystem::path& from, const std::filesystem::path& to) const override;
    void removeAll(const std::filesystem::path& hostPath) const override;
    void copyFile(const std::filesystem::path& from,
                  const std::filesystem::path& to) const override;

    const SimRoot& root() const { return root_; }
    // Whether the machine's user may create or change entries at this host path.
    bool mayWrite(const std::filesystem::path& hostPath) const;
    // Whether the machine's user may open the file for reading.
    bool mayRead(const std::filesystem::path& hostPath) const;
    // The owner and DACL Windows would report for the entry: the ones it was
    // given, else those its place gives it (TrustedInstaller's under Program
    // Files and Windows, the user's own elsewhere), as SDDL.
    std::string securityDescriptorOf(const std::filesystem::path& hostPath) const;
    // Raises std::runtime_error in French with code 5 unless the user may
    // create or change entries at this host path.
    void requireWriteAccess(const std::string& what, const std::filesystem::path& hostPath) const;

private:
    bool holds(const std::string& sid) const;
    // The DACL that decides for the entry: its own, or what the nearest
    // folder above it that has one gives to what is created inside.
    std::optional<platform::security::Descriptor>
    decidingDescriptor(const std::filesystem::path& hostPath) const;
    bool grants(const std::filesystem::path& hostPath, std::uint32_t wanted) const;

    SimRoot root_;
};

} // namespace sim
