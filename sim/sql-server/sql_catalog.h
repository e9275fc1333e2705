#pragma once

#include "sql_batch.h"
#include "sql_server_state.h"

#include <string>
#include <vector>

// The rows a SELECT reads: the catalog views, computed from the server's
// state as SQL Server fills them, and the API's key table.
namespace sim::sql {

struct Rows {
    std::vector<std::string> columns;
    std::vector<std::vector<Value>> rows;
};

Rows databasesView(const Instance& instance);
// A null database stands for a system database, which holds no users of its own.
Rows principalsView(const Database* database);
Rows roleMembersView(const Database* database);
Rows apiKeysTable(const Database& database);

} // namespace sim::sql
