#pragma once

#include <QString>
#include <set>

// Server names of this machine's SQL Server instances read from the tools'
// text output; "host" alone names the default instance, "host\NAME" the others.
namespace sql_instance_listing {

using Names = std::set<QString>;

// The output of `reg query` on the key of the instance names.
void addFromRegistry(const QString& output, const QString& host, Names& names);
// The output of `sqlcmd -L`: the servers that answered on the network.
void addFromListing(const QString& output, const QString& host, Names& names);
// The output of `sc query type= service state= all`.
void addFromServices(const QString& output, const QString& host, Names& names);

} // namespace sql_instance_listing
