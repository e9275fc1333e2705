// sqlcmd's output for a one-value query.
#include "fuzz_input.h"
#include "services/sql_server_service.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SqlServerService::parseScalarOutput(QString::fromUtf8(inputBytes(data, size)));
    return 0;
}
