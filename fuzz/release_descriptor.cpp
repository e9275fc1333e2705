// The release store's descriptor latest.json.
#include "fuzz_input.h"
#include "models/release_info.h"
#include "platform/app_error.h"
#include "services/util/json_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const ReleaseInfo release = ReleaseInfo::fromJson(parseStrictJson(inputBytes(data, size)));
        require(release.lastModified.isValid(), "une version retenue a une date valide");
        release.sizeFormatted();
    } catch (const AppError&) {
    }
    return 0;
}
