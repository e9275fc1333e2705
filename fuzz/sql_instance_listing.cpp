// The outputs of reg query, sqlcmd -L and sc query that name SQL Server instances.
#include "services/sql/sql_instance_listing.h"

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString output = QString::fromUtf8(inputBytes(data, size));
    const QString host = QStringLiteral("TALVORA-PC");
    sql_instance_listing::Names names;
    sql_instance_listing::addFromRegistry(output, host, names);
    sql_instance_listing::addFromListing(output, host, names);
    sql_instance_listing::addFromServices(output, host, names);
    for (const QString& name : names) {
        require(name.startsWith(host, Qt::CaseInsensitive),
                "seuls les serveurs de cette machine sont retenus");
    }
    return 0;
}
