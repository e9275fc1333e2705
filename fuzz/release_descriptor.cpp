// The release store's descriptor latest.json: what it says of itself, then the release.
#include "fuzz_input.h"
#include "models/release_info.h"
#include "platform/app_error.h"
#include "services/release/signed_metadata.h"
#include "services/util/json_text.h"

// Puts the parsed document through two independent steps, what it says of itself and then its
// release fields; input refused as JSON stops before either.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    nlohmann::ordered_json document;
    try {
        document = parseStrictJson(inputBytes(data, size));
    } catch (const AppError&) {
        return 0;
    }
    // A refusal here is caught on its own, so that the release fields are still read from a
    // document this step turns down.
    try {
        signed_metadata::requireCurrent(document, signed_metadata::apiReleaseKind,
                                        QStringLiteral("latest.json"), fuzzNow());
    } catch (const AppError&) {
    }
    try {
        const ReleaseInfo release = ReleaseInfo::fromJson(document);
        require(release.lastModified.isValid(), "une version retenue a une date valide");
        release.sizeFormatted();
    } catch (const AppError&) {
    }
    return 0;
}
