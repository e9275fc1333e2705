#include "../code_signature.h"

namespace platform {

SignatureCheck verifyAuthenticode(const std::string&) { return {true, 0}; }

} // namespace platform
