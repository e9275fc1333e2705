// The account service's answer to a sign-in.
#include "class/dto/user_dto.h"
#include "fuzz_input.h"
#include "platform/app_error.h"
#include "services/util/json_text.h"

// Reads a user from the parsed answer and a fixed second argument, then writes it back as JSON;
// only an AppError is tolerated.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const UserDto user =
            UserDto::fromJson(parseStrictJson(inputBytes(data, size)), QStringLiteral("secret"));
        compactJsonText(user.toJson());
    } catch (const AppError&) {
    }
    return 0;
}
