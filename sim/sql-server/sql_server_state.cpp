/*
 * Holds the operations on the simulated server's state: finding and adding instances, logins,
 * databases, users and roles, checking passwords, and converting the whole tree to and from JSON.
 * The find functions return pointers into the state's own vectors, so callers change items in
 * place. The add functions check through those lookups before they append, which keeps names
 * unique without regard to case. A pointer or reference handed out here holds only until its
 * vector next grows. Passwords are stored only as libsodium hash strings, which also pass through
 * the JSON unchanged.
 */
#include "sql_server_state.h"

#include <algorithm>
#include <cctype>
#include <sodium.h>
#include <stdexcept>

namespace sim::sql {
namespace {

// Works one byte at a time. The lambda takes an unsigned char because std::tolower is undefined
// for negative values, which a plain char gives for bytes above 127 where char is signed.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Gives the first item whose name matches, or nullptr. The pointer leads into the vector itself,
// so it must not be kept across a push_back, which may move the items.
template <typename T> T* findByName(std::vector<T>& items, const std::string& name) {
    const auto found = std::find_if(items.begin(), items.end(),
                                    [&](const T& item) { return sameName(item.name, name); });
    return found == items.end() ? nullptr : &*found;
}

// sodium_init returns 0 the first time and 1 when the library is already set up, so calling this
// before each use is harmless and only a negative result is a failure.
void initSodium() {
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium unavailable");
    }
}

// The result is a text that carries its own random salt and cost settings. Hashing one password
// twice therefore gives two different strings: compare with passwordMatches, never with ==.
std::string hashPassword(const std::string& password) {
    initSodium();
    char hash[crypto_pwhash_STRBYTES];
    // The lowest cost is enough here: the simulated server only has to avoid keeping passwords in
    // the clear.
    if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_MIN,
                          crypto_pwhash_MEMLIMIT_MIN) != 0) {
        // libsodium fails here mostly when it cannot get the memory the hash needs.
        throw std::runtime_error("password hashing failed");
    }
    // libsodium ends the text with a zero byte, so the array converts directly to a std::string.
    return hash;
}

// Missing rights are written as JSON null instead of being left out, because keyFromJson reads the
// field with at(), which throws when the key is absent.
nlohmann::json keyToJson(const ApiKeyRow& row) {
    return {{"id", row.id},
            {"value", row.value},
            {"rights", row.rights ? nlohmann::json(*row.rights) : nlohmann::json()},
            {"dateCreated", row.dateCreated},
            {"userName", row.userName},
            {"email", row.email}};
}

ApiKeyRow keyFromJson(const nlohmann::json& json) {
    ApiKeyRow row;
    row.id = json.at("id").get<std::int64_t>();
    row.value = json.at("value").get<std::string>();
    // Null leaves the optional empty, which keeps SQL NULL distinct from an empty string.
    if (!json.at("rights").is_null()) {
        row.rights = json.at("rights").get<std::string>();
    }
    row.dateCreated = json.at("dateCreated").get<std::string>();
    row.userName = json.at("userName").get<std::string>();
    row.email = json.at("email").get<std::string>();
    return row;
}

// The counterpart of databaseFromJson: the two must agree on each field name.
nlohmann::json databaseToJson(const Database& database) {
    // Starts as an explicit array so that a database without users is written as [] and not as
    // null, the value of a default json object.
    nlohmann::json users = nlohmann::json::array();
    for (const DatabaseUser& user : database.users) {
        users.push_back({{"name", user.name}, {"login", user.login}, {"roles", user.roles}});
    }
    nlohmann::json keys = nlohmann::json::array();
    for (const ApiKeyRow& row : database.apiKeys) {
        keys.push_back(keyToJson(row));
    }
    return {{"name", database.name},   {"compatibilityLevel", database.compatibilityLevel},
            {"owner", database.owner}, {"users", users},
            {"roles", database.roles}, {"hasApiKeysTable", database.hasApiKeysTable},
            {"apiKeys", keys}};
}

// Each field is required, and at() or get() throws on a missing field or a wrong type. Names are
// taken as they stand, without the checks for duplicates and unknown roles that addUser and
// addRole make.
Database databaseFromJson(const nlohmann::json& json) {
    Database database;
    database.name = json.at("name").get<std::string>();
    database.compatibilityLevel = json.at("compatibilityLevel").get<int>();
    database.owner = json.at("owner").get<std::string>();
    for (const auto& user : json.at("users")) {
        database.users.push_back({user.at("name").get<std::string>(),
                                  user.at("login").get<std::string>(),
                                  user.at("roles").get<std::vector<std::string>>()});
    }
    database.roles = json.at("roles").get<std::vector<std::string>>();
    database.hasApiKeysTable = json.at("hasApiKeysTable").get<bool>();
    for (const auto& row : json.at("apiKeys")) {
        database.apiKeys.push_back(keyFromJson(row));
    }
    return database;
}

} // namespace

bool sameName(const std::string& a, const std::string& b) {
    return lower(a) == lower(b);
}

bool containsName(const std::vector<std::string>& names, const std::string& name) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& item) { return sameName(item, name); });
}

bool isSystemDatabase(const std::string& name) {
    return containsName(systemDatabases, name);
}

// Version 16 gives 160 and version 15 gives 150.
int defaultCompatibilityLevel(int majorVersion) {
    return majorVersion * 10;
}

Instance* findInstance(ServerState& state, const std::string& name) {
    return findByName(state.instances, name);
}

Login* findLogin(Instance& instance, const std::string& name) {
    return findByName(instance.logins, name);
}

Database* findDatabase(Instance& instance, const std::string& name) {
    return findByName(instance.databases, name);
}

// Searches by the login a user is mapped to, not by the user's own name. The two are equal for
// users made by addUser, but loaded state may hold different ones.
DatabaseUser* findUserOfLogin(Database& database, const std::string& login) {
    const auto found =
        std::find_if(database.users.begin(), database.users.end(),
                     [&](const DatabaseUser& user) { return sameName(user.login, login); });
    return found == database.users.end() ? nullptr : &*found;
}

// On a machine called PC, the default instance is PC and an instance named SALES is PC\SALES.
std::string serverName(const Instance& instance, const std::string& computerName) {
    return instance.name == defaultInstanceName ? computerName
                                                : computerName + "\\" + instance.name;
}

// An instance named SALES runs as MSSQL$SALES, while the default instance's service has the bare
// instance name.
std::string serviceName(const Instance& instance) {
    return instance.name == defaultInstanceName ? defaultInstanceName : "MSSQL$" + instance.name;
}

Instance& addInstance(ServerState& state, const std::string& name, int majorVersion) {
    if (findInstance(state, name)) {
        throw std::invalid_argument("instance already exists: " + name);
    }
    // The new instance is running and has no logins or databases yet.
    state.instances.push_back({name, majorVersion, true, {}, {}});
    return state.instances.back();
}

// The new login has neither sysadmin nor dbcreator; a caller grants them through the returned
// reference, which holds until the next login is added.
Login& addLogin(Instance& instance, const std::string& name, const std::string& password) {
    if (findLogin(instance, name)) {
        throw std::invalid_argument("login already exists: " + name);
    }
    // The password is hashed before the vector changes, so a failed hash leaves the logins as they
    // were.
    instance.logins.push_back({name, hashPassword(password), false, false});
    return instance.logins.back();
}

Database& addDatabase(Instance& instance, const std::string& name, const std::string& owner) {
    // System names need their own test, since findDatabase looks only at the databases listed in
    // the instance.
    if (isSystemDatabase(name) || findDatabase(instance, name)) {
        throw std::invalid_argument("database already exists: " + name);
    }
    Database database;
    database.name = name;
    // Replaces the struct's default of 160, so that a database follows its own server's version.
    database.compatibilityLevel = defaultCompatibilityLevel(instance.majorVersion);
    database.owner = owner;
    instance.databases.push_back(std::move(database));
    return instance.databases.back();
}

// A login can have one user per database. Roles outside the fixed ones must already have been
// created with addRole.
DatabaseUser& addUser(Database& database, const std::string& login,
                      std::vector<std::string> roles) {
    if (findUserOfLogin(database, login)) {
        throw std::invalid_argument("user already exists for login: " + login);
    }
    // All roles are checked before anything is appended, so one unknown role leaves the database
    // unchanged.
    for (const std::string& role : roles) {
        if (!containsName(fixedDatabaseRoles, role) && !containsName(database.roles, role)) {
            throw std::invalid_argument("no such role: " + role);
        }
    }
    // The user takes the login's name as its own, hence the same value twice.
    database.users.push_back({login, login, std::move(roles)});
    return database.users.back();
}

void addRole(Database& database, const std::string& role) {
    // The name public stands in neither the fixed roles nor, normally, the database's own, so it
    // is refused by name.
    if (containsName(fixedDatabaseRoles, role) || containsName(database.roles, role) ||
        sameName(role, "public")) {
        throw std::invalid_argument("role already exists: " + role);
    }
    database.roles.push_back(role);
}

void setPassword(Login& login, const std::string& password) {
    login.passwordHash = hashPassword(password);
}

// The salt and cost are read back from the stored string, so hashes made with other cost settings
// still verify. A string libsodium cannot read counts as no match.
bool passwordMatches(const Login& login, const std::string& password) {
    initSodium();
    return crypto_pwhash_str_verify(login.passwordHash.c_str(), password.data(), password.size()) ==
           0;
}

// The three top-level fields are optional: {} gives a running browser, no instances and no network
// servers. Within an instance each field is required, and a missing one throws before any state is
// returned.
ServerState stateFromJson(const nlohmann::json& json) {
    ServerState state;
    state.browserRunning = json.value("browserRunning", true);
    state.networkServers = json.value("networkServers", std::vector<std::string>{});
    for (const auto& item : json.value("instances", nlohmann::json::array())) {
        Instance instance;
        instance.name = item.at("name").get<std::string>();
        instance.majorVersion = item.at("majorVersion").get<int>();
        instance.running = item.at("running").get<bool>();
        for (const auto& login : item.at("logins")) {
            instance.logins.push_back(
                {login.at("name").get<std::string>(), login.at("passwordHash").get<std::string>(),
                 login.at("sysadmin").get<bool>(), login.at("dbcreator").get<bool>()});
        }
        for (const auto& database : item.at("databases")) {
            instance.databases.push_back(databaseFromJson(database));
        }
        state.instances.push_back(std::move(instance));
    }
    return state;
}

// SqlServerStore::edit compares two of these results to decide whether to write. A field added to
// the structs but not here would be neither saved nor noticed as a change; it must be added to the
// reading side as well.
nlohmann::json stateToJson(const ServerState& state) {
    nlohmann::json instances = nlohmann::json::array();
    for (const Instance& instance : state.instances) {
        nlohmann::json logins = nlohmann::json::array();
        for (const Login& login : instance.logins) {
            logins.push_back({{"name", login.name},
                              {"passwordHash", login.passwordHash},
                              {"sysadmin", login.sysadmin},
                              {"dbcreator", login.dbcreator}});
        }
        nlohmann::json databases = nlohmann::json::array();
        for (const Database& database : instance.databases) {
            databases.push_back(databaseToJson(database));
        }
        instances.push_back({{"name", instance.name},
                             {"majorVersion", instance.majorVersion},
                             {"running", instance.running},
                             {"logins", logins},
                             {"databases", databases}});
    }
    return {{"instances", instances},
            {"browserRunning", state.browserRunning},
            {"networkServers", state.networkServers}};
}

} // namespace sim::sql
