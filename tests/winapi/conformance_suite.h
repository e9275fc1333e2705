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
    // Ends a process at once, as a crash does (TerminateProcess, SIGKILL).
    std::function<bool(std::uint32_t processId)> killProcess;
};

// Runs every case against platform::scm(), paths(), store() and machine();
// returns the process exit code (0 when every check passed).
int runSuite(const Subject& subject);

} // namespace conformance
