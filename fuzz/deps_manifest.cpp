// The installed API's Quorvel.deps.json.
#include "fuzz_input.h"
#include "platform/app_error.h"
#include "services/windows_program.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        // The version found is dropped: an AppError is a normal refusal, any other exception ends
        // the run.
        WindowsProgram::sageMajorVersionInManifest(inputBytes(data, size));
    } catch (const AppError&) {
    }
    return 0;
}
