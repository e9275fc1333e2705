// The configuration record as the encrypted store gives it back.
#include "fuzz_input.h"
#include "models/app_config.h"
#include "platform/app_error.h"
#include "services/util/json_text.h"

// Reads a configuration, writes it as compact JSON and reads that again. The two configurations
// are compared rather than the texts, so a key that the first reading ignores cannot fail the
// check.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const AppConfig config = AppConfig::fromJson(parseStrictJson(inputBytes(data, size)));
        const AppConfig reloaded =
            AppConfig::fromJson(parseStrictJson(compactJsonText(config.toJson())));
        require(reloaded == config, "un enregistrement relu après écriture est identique");
    } catch (const AppError&) {
    }
    return 0;
}
