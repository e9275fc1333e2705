#pragma once

#include "private_files.h"

#include <cstdint>
#include <string>

namespace platform {

struct SignatureCheck {
    bool trusted = false;
    // 0 when trusted; otherwise the status Windows gives (TRUST_E_NOSIGNATURE, ...).
    std::int32_t status = 0;
    // The signing certificate's subject name (UTF-8), when trusted.
    std::string signerName;
};

// Checks a downloaded program's Authenticode signature through the handle the
// download was written with, as Windows does (WinVerifyTrust, generic verify
// action, whole certificate chain, no user interface), so the bytes checked
// are the bytes later run. The simulated machine signs nothing: it trusts
// every file as signed by "Sage", and there the store's signed manifest is
// the check.
SignatureCheck verifyAuthenticode(const ExclusiveFile& file);

} // namespace platform
