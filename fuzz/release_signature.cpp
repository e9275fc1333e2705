// The signature file "<name>.sig" beside a file of the release store: the
// input's first line is the signature text, the rest the signed content.
#include "services/release/release_signature.h"

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = inputBytes(data, size);
    const qsizetype lineEnd = input.indexOf('\n');
    const QByteArray signatureText = lineEnd < 0 ? input : input.left(lineEnd);
    const QByteArray content = lineEnd < 0 ? QByteArray() : input.mid(lineEnd + 1);
    require(!release_signature::verifies(content + QByteArrayLiteral("!"), signatureText) ||
                !release_signature::verifies(content, signatureText),
            "une signature ne vaut que pour le contenu exact");
    return 0;
}
