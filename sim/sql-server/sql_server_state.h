#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// What the simulated SQL Server of the machine holds: its instances, each with
// its logins and databases, the databases' users, roles and compatibility
// levels, and the API's key table. Names compare without regard to case, as
// under SQL Server's default collation.
namespace sim::sql {

struct Login {
    std::string name;
    std::string passwordHash; // Argon2id, never the password itself
    bool sysadmin = false;
    bool dbcreator = false;
};

struct DatabaseUser {
    std::string name;
    std::string login;
    std::vector<std::string> roles;
};

struct ApiKeyRow {
    std::int64_t id = 0;
    std::string value;
    std::optional<std::string> rights; // JSON text of the codes; NULL when absent
    std::string dateCreated;           // as SQL Server prints a datetime2
    std::string userName;
    std::string email;
};

struct Database {
    std::string name;
    int compatibilityLevel = 160;
    std::string owner; // login that owns the database and enters it as dbo
    std::vector<DatabaseUser> users;
    std::vector<std::string> roles; // roles created in the database, such as SAGE_USER
    bool hasApiKeysTable = false;
    std::vector<ApiKeyRow> apiKeys;
};

struct Instance {
    std::string name; // MSSQLSERVER for the default instance
    int majorVersion = 16;
    bool running = true;
    std::vector<Login> logins;
    std::vector<Database> databases;
};

struct ServerState {
    std::vector<Instance> instances;
    // The SQL Server Browser answers network listings (sqlcmd -L).
    bool browserRunning = true;
    // Servers of other machines that a network listing also finds.
    std::vector<std::string> networkServers;
};

inline const std::string defaultInstanceName = "MSSQLSERVER";
inline const std::vector<std::string> fixedDatabaseRoles = {
    "db_owner",      "db_accessadmin", "db_securityadmin",  "db_ddladmin",      "db_backupoperator",
    "db_datareader", "db_datawriter",  "db_denydatareader", "db_denydatawriter"};
inline const std::vector<std::string> systemDatabases = {"master", "tempdb", "model", "msdb"};

bool sameName(const std::string& a, const std::string& b);
bool containsName(const std::vector<std::string>& names, const std::string& name);
bool isSystemDatabase(const std::string& name);
// The level a new database gets on a server of that version (160 for SQL Server 2022).
int defaultCompatibilityLevel(int majorVersion);

Instance* findInstance(ServerState& state, const std::string& name);
Login* findLogin(Instance& instance, const std::string& name);
Database* findDatabase(Instance& instance, const std::string& name);
DatabaseUser* findUserOfLogin(Database& database, const std::string& login);
// The server's own name, as @@SERVERNAME gives it.
std::string serverName(const Instance& instance, const std::string& computerName);
// The Windows service that runs the instance.
std::string serviceName(const Instance& instance);

// Changes made by setup (tests, the talvora-sql command). Each raises
// std::invalid_argument when the name is taken or the target is missing.
Instance& addInstance(ServerState& state, const std::string& name, int majorVersion = 16);
Login& addLogin(Instance& instance, const std::string& name, const std::string& password);
Database& addDatabase(Instance& instance, const std::string& name, const std::string& owner);
DatabaseUser& addUser(Database& database, const std::string& login, std::vector<std::string> roles);
void addRole(Database& database, const std::string& role);
void setPassword(Login& login, const std::string& password);
bool passwordMatches(const Login& login, const std::string& password);

ServerState stateFromJson(const nlohmann::json& json);
nlohmann::json stateToJson(const ServerState& state);

} // namespace sim::sql
