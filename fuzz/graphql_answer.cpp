// The local API's GraphQL answer: the first line is the Content-Type header,
// the rest the body.
#include "fuzz_input.h"
#include "services/graphql_service.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = inputBytes(data, size);
    const qsizetype lineEnd = input.indexOf('\n');
    const QString contentType = QString::fromLatin1(lineEnd < 0 ? input : input.left(lineEnd));
    const QByteArray body = lineEnd < 0 ? QByteArray() : input.mid(lineEnd + 1);
    GraphqlService::parseAnswer(body, contentType);
    return 0;
}
