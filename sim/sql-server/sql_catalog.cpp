/*
 * Turns the simulated server's state into rows for the catalog views and the key table, built anew
 * on each call with the values in the order of the column names. The principals and role members
 * views must give a principal the same id, or a join between them would pair the wrong names; both
 * therefore take ids from PrincipalIds and fixedRoleIds.
 */
#include "sql_catalog.h"

#include <algorithm>
#include <map>

namespace sim::sql {
namespace {

const std::map<std::string, std::int64_t>& fixedRoleIds() {
    static const std::map<std::string, std::int64_t> ids = {
        {"db_owner", 16384},      {"db_accessadmin", 16385},    {"db_securityadmin", 16386},
        {"db_ddladmin", 16387},   {"db_backupoperator", 16389}, {"db_datareader", 16390},
        {"db_datawriter", 16391}, {"db_denydatareader", 16392}, {"db_denydatawriter", 16393}};
    return ids;
}

// Principal ids as SQL Server gives them: 0 to 4 for public, dbo, guest,
// INFORMATION_SCHEMA and sys, then the users, then the roles created in the
// database; the fixed roles have ids of their own.
class PrincipalIds {
public:
    // role() reads through this pointer, so the views build the object only when they have a
    // database. The database must outlive it.
    explicit PrincipalIds(const Database* database) : database_(database) {}

    // The first id after the built-in 0 to 4. Ids follow the position in the list, so they hold
    // only while the users and roles stay unchanged.
    std::int64_t user(std::size_t index) const { return std::int64_t(5 + index); }
    std::int64_t role(const std::string& name) const {
        // Fixed roles come first, so their names keep their own ids and are not looked up among
        // the database's roles.
        for (const auto& [fixed, id] : fixedRoleIds()) {
            if (sameName(fixed, name)) {
                return id;
            }
        }
        const auto& roles = database_->roles;
        const auto found = std::find_if(roles.begin(), roles.end(),
                                        [&](const auto& r) { return sameName(r, name); });
        // Roles are numbered on from the users: with two users the first role gets 5 + 2 + 0 = 7
        // and the second 8.
        return std::int64_t(5 + database_->users.size() + std::size_t(found - roles.begin()));
    }

private:
    const Database* database_;
};

} // namespace

Rows databasesView(const Instance& instance) {
    Rows view{{"name", "database_id", "compatibility_level"}, {}};
    const std::int64_t level = defaultCompatibilityLevel(instance.majorVersion);
    // Runs on through both loops, so the ids of the other databases follow those of the system
    // ones without a gap.
    std::int64_t id = 1;
    for (const std::string& system : systemDatabases) {
        view.rows.push_back({system, id++, level});
    }
    for (const Database& database : instance.databases) {
        // These carry a compatibility level of their own; the system databases above share the
        // default of the server's version.
        view.rows.push_back({database.name, id++, std::int64_t{database.compatibilityLevel}});
    }
    return view;
}

Rows principalsView(const Database* database) {
    Rows view{{"name", "principal_id", "type", "type_desc"},
              {{"public", std::int64_t{0}, "R", "DATABASE_ROLE"},
               {"dbo", std::int64_t{1}, "S", "SQL_USER"},
               {"guest", std::int64_t{2}, "S", "SQL_USER"},
               {"INFORMATION_SCHEMA", std::int64_t{3}, "S", "SQL_USER"},
               {"sys", std::int64_t{4}, "S", "SQL_USER"}}};
    // Without a database the view still lists the built-in principals and the fixed roles.
    if (database) {
        const PrincipalIds ids(database);
        for (std::size_t i = 0; i < database->users.size(); ++i) {
            view.rows.push_back({database->users[i].name, ids.user(i), "S", "SQL_USER"});
        }
        for (const std::string& role : database->roles) {
            view.rows.push_back({role, ids.role(role), "R", "DATABASE_ROLE"});
        }
    }
    for (const auto& [role, id] : fixedRoleIds()) {
        view.rows.push_back({role, id, "R", "DATABASE_ROLE"});
    }
    return view;
}

Rows roleMembersView(const Database* database) {
    // The first row makes dbo, principal 1, a member of db_owner whatever the database holds.
    Rows view{{"role_principal_id", "member_principal_id"},
              {{fixedRoleIds().at("db_owner"), std::int64_t{1}}}};
    if (database) {
        const PrincipalIds ids(database);
        for (std::size_t i = 0; i < database->users.size(); ++i) {
            // One row for each role a user has; a user without roles does not appear.
            for (const std::string& role : database->users[i].roles) {
                view.rows.push_back({ids.role(role), ids.user(i)});
            }
        }
    }
    return view;
}

Rows apiKeysTable(const Database& database) {
    Rows table{{"Id", "Value", "Rights", "DateCreated", "UserName", "Email"}, {}};
    for (const ApiKeyRow& row : database.apiKeys) {
        // Rights may be absent and then becomes Null. Both branches are spelled as Value because
        // the conditional needs one common type.
        table.rows.push_back({row.id, row.value, row.rights ? Value{*row.rights} : Value{Null{}},
                              row.dateCreated, row.userName, row.email});
    }
    return table;
}

} // namespace sim::sql
