#pragma once

#include <filesystem>
#include <string>

namespace conformance {

// What the suite needs to know of the implementation under test, beyond the
// installed platform backends.
struct Subject {
    // The built stand-in service executable, as a host path.
    std::filesystem::path standInService;
    // The folder where the secure store keeps its entries, as a host path.
    std::filesystem::path storeFolder;
    // Set when the Win32 implementation runs under Wine: then a case where Wine
    // is known to differ from Windows reports the difference instead of failing.
    bool underWine = false;
};

// Runs every case against platform::scm(), paths(), store() and machine();
// returns the process exit code (0 when every check passed).
int runSuite(const Subject& subject);

} // namespace conformance
