/*
 * Reads and changes the rows of dbo.ApiKeys in the simulated server's stored state. Each operation
 * passes a lambda to withDatabase, which opens a session, finds the database and checks the
 * login's rights before running it; results come back through captured variables. Writes run
 * inside the store's edit, reads on a state held locally.
 */
#include "api_key_table.h"

#include "sql_session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace sim::sql {

ApiKeyTable::ApiKeyTable(SimRoot root, std::string serverName, std::string login,
                         std::string password, std::string database)
    : store_(std::move(root)), serverName_(std::move(serverName)), login_(std::move(login)),
      password_(std::move(password)), database_(std::move(database)) {}

void ApiKeyTable::withDatabase(bool forWriting,
                               const std::function<void(Database&)>& action) const {
    const std::string computerName = store_.computerName();
    // Shared by both paths, so that reading and writing meet the same checks in the same order.
    const auto work = [&](ServerState& state) {
        Session session(state, serverName_, computerName, login_, password_, database_);
        Database* database = findDatabase(session.instance(), session.currentDatabase());
        if (!database) {
            throw SqlError(208, 16, "Invalid object name 'dbo.ApiKeys'.");
        }
        const DatabaseUser* user = findUserOfLogin(*database, login_);
        // A sysadmin or the database's owner needs no user in the database. Another login needs
        // one, with db_owner or the role for this operation: db_datareader alone can list but not
        // insert, and db_datawriter alone can insert but not list.
        const bool owner = session.login().sysadmin || sameName(database->owner, login_);
        const bool allowed =
            owner ||
            (user && (containsName(user->roles, "db_owner") ||
                      containsName(user->roles, forWriting ? "db_datawriter" : "db_datareader")));
        if (!allowed) {
            throw SqlError(229, 14,
                           std::string("The ") + (forWriting ? "UPDATE" : "SELECT") +
                               " permission was denied on the object 'ApiKeys', database '" +
                               database->name + "', schema 'dbo'.");
        }
        action(*database);
    };
    if (forWriting) {
        store_.edit(work);
    } else {
        // A named copy because work takes a reference it may change; whatever the action alters
        // here is not written back.
        ServerState state = store_.read();
        work(state);
    }
}

std::vector<ApiKeyRow> ApiKeyTable::list() const {
    std::vector<ApiKeyRow> rows;
    withDatabase(false, [&](Database& database) {
        // Tells a database that has no table, which is an error, from an empty table, which gives
        // no rows.
        if (!database.hasApiKeysTable) {
            throw SqlError(208, 16, "Invalid object name 'dbo.ApiKeys'.");
        }
        rows = database.apiKeys;
    });
    return rows;
}

ApiKeyRow ApiKeyTable::insert(ApiKeyRow row) const {
    withDatabase(true, [&](Database& database) {
        database.hasApiKeysTable = true;
        // One above the highest id: 3 and 7 give 8, and an empty table gives 1. The search runs in
        // the same edit that adds the row, so the id fits the state it is stored in.
        if (row.id == 0) {
            for (const ApiKeyRow& existing : database.apiKeys) {
                row.id = std::max(row.id, existing.id);
            }
            ++row.id;
        }
        if (row.dateCreated.empty()) {
            row.dateCreated = currentDateTime2();
        }
        database.apiKeys.push_back(row);
    });
    return row;
}

bool ApiKeyTable::setValue(std::int64_t id, const std::string& value) const {
    bool found = false;
    withDatabase(true, [&](Database& database) {
        if (!database.hasApiKeysTable) {
            throw SqlError(208, 16, "Invalid object name 'dbo.ApiKeys'.");
        }
        for (ApiKeyRow& row : database.apiKeys) {
            if (row.id == id) {
                row.value = value;
                found = true;
            }
        }
    });
    return found;
}

std::string currentDateTime2() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Hundreds of nanoseconds within the current second, the seven decimals of a datetime2. The
    // remainder is taken before the division: 123,456,789 ns gives 1234567. It comes from the same
    // instant as the whole seconds, so the two parts agree.
    const auto ticks =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count() %
        1000000000 / 100;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%07lld", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<long long>(ticks));
    return text;
}

} // namespace sim::sql
