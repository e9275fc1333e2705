#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct SignatureCheck {
    bool trusted = false;
    // 0 when trusted; otherwise the status Windows gives (TRUST_E_NOSIGNATURE, ...).
    std::int32_t status = 0;
};

// Checks a downloaded program's Authenticode signature before it is run, as
// Windows does (WinVerifyTrust, generic verify action, whole certificate
// chain, no user interface). The path is Windows path text in UTF-8. The
// simulated machine signs nothing and trusts every file: there the store's
// SHA-256 files are the check.
SignatureCheck verifyAuthenticode(const std::string& windowsPath);

} // namespace platform
