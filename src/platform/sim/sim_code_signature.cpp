/*
 * Answers each signature check with the same success values, without looking at the file. Every
 * signer field comes from the setting, or from its own default when the setting lacks it.
 */
#include "sim_code_signature.h"

#include "../code_signature.h"
#include "../platform.h"
#include "sim_paths.h"

namespace platform {

SignatureCheck verifyAuthenticode(const ExclusiveFile&) {
    nlohmann::json signer = nlohmann::json::object();
    if (const auto* machine = dynamic_cast<const sim::SimPaths*>(&paths())) {
        signer = machine->root().settings().value("installerSigner", nlohmann::json::object());
    }
    return {true, 0, signer.value("name", std::string(sim::simulatedSignerName)),
            signer.value("thumbprint", std::string(sim::simulatedSignerThumbprint)),
            signer.value("rootThumbprint", std::string(sim::simulatedRootThumbprint))};
}

} // namespace platform
