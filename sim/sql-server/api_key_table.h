#pragma once

#include "sql_server_state.h"
#include "sql_server_store.h"

#include <string>
#include <vector>

namespace sim::sql {

// The API's key table [dbo].[ApiKeys], reached as a client reaches it: with a
// server name, a login and its password. Every operation connects anew and
// raises ConnectError as sqlcmd would report the failure, or SqlError when the
// login may not use the table.
class ApiKeyTable {
public:
    ApiKeyTable(SimRoot root, std::string serverName, std::string login, std::string password,
                std::string database = "talvora_solutions");

    std::vector<ApiKeyRow> list() const;
    // Adds a row, creating the table when the database has none (as the API's
    // first start does). An id of 0 takes the next free one, an empty date the
    // current time. Returns the stored row.
    ApiKeyRow insert(ApiKeyRow row) const;
    // Gives the key a new value; false when no key has that id.
    bool setValue(std::int64_t id, const std::string& value) const;

private:
    void withDatabase(bool forWriting, const std::function<void(Database&)>& action) const;

    SqlServerStore store_;
    std::string serverName_;
    std::string login_;
    std::string password_;
    std::string database_;
};

// The current time as SQL Server prints a datetime2: 2024-05-17 09:41:03.1234567.
std::string currentDateTime2();

} // namespace sim::sql
