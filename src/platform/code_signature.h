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
    // The SHA-256 digests, in lower-case hex, of the signing certificate and
    // of the root of the chain it was verified through, when trusted: what a
    // name cannot forge.
    std::string signerThumbprint;
    std::string rootThumbprint;
};

// Checks a downloaded program's Authenticode signature through the handle the
// download was written with, as Windows does (WinVerifyTrust, generic verify
// action, whole certificate chain, no user interface), so the bytes checked
// are the bytes later run. The simulated machine signs nothing: it trusts
// every file as signed by the signer of its setting "installerSigner" (by
// default "Sage" under the simulated root, sim_code_signature.h), and there
// the store's signed manifest is the check.
SignatureCheck verifyAuthenticode(const ExclusiveFile& file);

} // namespace platform
