#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace conformance {

// What the suite needs to know of the implementation under test, beyond the
// installed platform backends.
struct Subject {
    // The built stand-in service executable, as a host path.
    std::filesystem::path standInService;
    // A built program that is no service (it ends at once), as a host path.
    std::filesystem::path notAService;
    // The folder where the secure store keeps its entries, as a host path.
    std::filesystem::path storeFolder;
    // Set when the Win32 implementation runs under Wine: then a case where Wine
    // is known to differ from Windows reports the difference instead of failing.
    bool underWine = false;
    // A file's DACL as SDDL text, and setting one; empty where files have no
    // ACLs (the simulated machine).
    std::function<std::string(const std::filesystem::path&)> fileDacl;
    std::function<bool(const std::filesystem::path&, const std::string&)> setFileDacl;
    // Whether the suite runs elevated (on the simulated machine: as an administrator).
    bool elevated = false;
    // Whether the same user's non-elevated token would be granted the rights
    // on the file or folder: Windows' access check with the token filtered as
    // UAC filters it (Administrators for denial only); on the simulated
    // machine, its rule for a non-elevated process.
    std::function<bool(const std::filesystem::path&, std::uint32_t rights)> nonElevatedGranted;
    // Creates the file as that non-elevated token, for real; whether it was created.
    std::function<bool(const std::filesystem::path& file)> nonElevatedCreates;
    // Whether Windows' access check grants the rights, by the descriptor in
    // SDDL (owner and group BA), to the process's own token or to its
    // non-elevated form.
    std::function<bool(const std::string& sddl, std::uint32_t rights, bool nonElevated)>
        accessCheck;
    // Ends a process at once, as a crash does (TerminateProcess, SIGKILL).
    std::function<bool(std::uint32_t processId)> killProcess;
};

// Runs every case against platform::scm(), paths(), store() and machine();
// returns the process exit code (0 when every check passed).
int runSuite(const Subject& subject);

} // namespace conformance
