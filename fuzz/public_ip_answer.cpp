// The public-IP echo service's answer.
#include "services/net/public_ip_answer.h"

#include "fuzz_input.h"

// Gives the bytes to the parser as a body and aborts if the answer holds both an address and an
// error.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const public_ip_answer::Answer answer = public_ip_answer::fromBody(inputBytes(data, size));
    require(!(answer.ip && answer.errorMessage), "une adresse ou une erreur, pas les deux");
    return 0;
}
