/*
 * Answers each check with one fixed result, without reading the file.
 */
#include "../code_signature.h"

namespace platform {

SignatureCheck verifyAuthenticode(const ExclusiveFile&) {
    return {true, 0, "Sage"};
}

} // namespace platform
