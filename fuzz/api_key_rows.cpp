// sqlcmd's output for the API's key table, and a rights column alone.
#include "fuzz_input.h"
#include "platform/app_error.h"
#include "services/sql_server_service.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(inputBytes(data, size));
    SqlServerService::parseApiKeys(text);
    try {
        ApiKeyDto::parseRights(text);
    } catch (const AppError&) {
    }
    return 0;
}
