/*
 * Runs SQL batches against an in-memory server state and answers with result sets, messages and
 * numbered errors in the style of SQL Server. Connecting resolves the server name, checks the
 * login and opens the requested database; after that, runBatch passes the parsed statements one by
 * one to run, which hands each to the method for its kind, and what they produce gathers in one
 * output list. The session holds raw pointers into the caller's ServerState, so that state must
 * outlive it. Inside a batch a failure travels as SqlError and becomes the last output entry,
 * while a failed connection leaves the constructor as ConnectError.
 */
#include "sql_session.h"

#include "sql_catalog.h"

#include <algorithm>
#include <charconv>

namespace sim::sql {
namespace {

const char* driverPrefix = "Microsoft ODBC Driver 18 for SQL Server : ";

// An unresolved name and a stopped instance both end here, so the client sees the same three lines
// for either. The first line also becomes what() of the exception.
ConnectError serverNotFound() {
    return ConnectError(
        {std::string(driverPrefix) +
             "Named Pipes Provider: Could not open a connection to SQL Server [53]. ",
         std::string(driverPrefix) + "Login timeout expired.",
         std::string(driverPrefix) +
             "A network-related or instance-specific error has occurred while establishing a "
             "connection to SQL Server. Server is not found or not accessible. Check if instance "
             "name is correct and if SQL Server is configured to allow remote connections. For "
             "more "
             "information see SQL Server Books Online."});
}

std::string loginFailedLine(const std::string& login) {
    return std::string(driverPrefix) + "Login failed for user '" + login + "'.";
}

// Compares through sameName, so a prefix matches under the same rule as any other name. The size
// test makes a text shorter than the prefix a plain mismatch.
bool startsWithName(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && sameName(text.substr(0, prefix.size()), prefix);
}

// Equality as WHERE and ON need it: Null equals nothing, not even another Null, so a comparison
// with it drops the row. Two values of one type compare directly; a text against a number is
// converted first, so '42' equals 42 and '4x' raises error 245.
bool equalValues(const Value& left, const Value& right) {
    if (std::holds_alternative<Null>(left) || std::holds_alternative<Null>(right)) {
        return false;
    }
    if (left.index() == right.index()) {
        return std::holds_alternative<std::string>(left)
                   ? sameName(std::get<std::string>(left), std::get<std::string>(right))
                   : std::get<std::int64_t>(left) == std::get<std::int64_t>(right);
    }
    // SQL Server converts the text to the number's type, and fails when it is no number.
    const std::string& text =
        std::get<std::string>(std::holds_alternative<std::string>(left) ? left : right);
    const std::int64_t number =
        std::get<std::int64_t>(std::holds_alternative<std::int64_t>(left) ? left : right);
    std::int64_t converted = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), converted);
    // Both tests are needed: '12a' parses as 12 without an error but stops before the a, while
    // 'abc' or a number beyond 64 bits sets the error code.
    if (error != std::errc() || end != text.data() + text.size()) {
        throw SqlError(245, 16,
                       "Conversion failed when converting the nvarchar value '" + text +
                           "' to data type int.");
    }
    return converted == number;
}

} // namespace

// One loaded FROM entry. The name is what a two-part column reference must match: the alias when
// there is one, otherwise the bare table name.
struct Session::Table {
    std::string name;
    Rows data;
};

// Peels the name from the outside in: "tcp:HOST\INST,1433" loses its protocol, then everything
// from the comma on, and splits into host HOST and instance INST. The port is dropped without
// being compared to anything. A host that is not this machine gives null.
Instance* resolveServer(ServerState& state, const std::string& serverName,
                        const std::string& computerName) {
    std::string name = serverName;
    for (const char* protocol : {"tcp:", "np:", "lpc:"}) {
        if (startsWithName(name, protocol)) {
            name = name.substr(std::string(protocol).size());
        }
    }
    // Without a comma find returns npos, and substr then keeps the whole name; the host below
    // relies on the same behaviour when there is no backslash.
    name = name.substr(0, name.find(','));
    const std::size_t slash = name.find('\\');
    const std::string host = name.substr(0, slash);
    const std::string instance =
        slash == std::string::npos ? defaultInstanceName : name.substr(slash + 1);
    const bool isThisMachine = sameName(host, computerName) || host == "." ||
                               sameName(host, "localhost") || sameName(host, "(local)") ||
                               host == "127.0.0.1";
    return isThisMachine ? findInstance(state, instance) : nullptr;
}

// The checks run in a fixed order: server, login, database. Each later one uses the pointer set by
// the one before, and the first that fails raises ConnectError, so a finished Session has a
// non-null instance and login.
Session::Session(ServerState& state, const std::string& serverName, const std::string& computerName,
                 const std::string& login, const std::string& password,
                 const std::string& database) {
    instance_ = resolveServer(state, serverName, computerName);
    if (!instance_ || !instance_->running) {
        throw serverNotFound();
    }
    // The qualified call is required, because the parameter serverName hides the function of that
    // name here.
    serverName_ = sim::sql::serverName(*instance_, computerName);
    login_ = findLogin(*instance_, login);
    // An unknown login and a wrong password give the same line, so the reply does not tell which
    // of the two was wrong.
    if (!login_ || !passwordMatches(*login_, password)) {
        throw ConnectError({loginFailedLine(login)});
    }
    // An empty name skips this step and leaves the session in master.
    if (!database.empty()) {
        try {
            // Opening the database at login goes through the same path as a USE statement; its
            // "Changed database context" message is thrown away, as the caller has no batch to
            // attach it to.
            std::vector<BatchOutput> ignored;
            use(database, ignored);
        } catch (const SqlError&) {
            // A missing database and one the login may not enter arrive as different SqlErrors but
            // leave as the same two lines.
            throw ConnectError({std::string(driverPrefix) + "Cannot open database \"" + database +
                                    "\" requested by the login. The login failed.",
                                loginFailedLine(login)});
        }
    }
}

// Parsing sits inside the outer try, so an SqlError from it is reported like one from a running
// statement. Output gathered before the error is kept, and nothing is rolled back: a CREATE
// DATABASE that succeeded earlier in the batch stays in the state.
std::vector<BatchOutput> Session::runBatch(const std::string& batch) {
    std::vector<BatchOutput> output;
    try {
        for (const Statement& statement : parseBatch(batch)) {
            try {
                run(statement, output);
            } catch (SqlError& error) {
                error.line = error.line ? error.line : statement.line;
                throw;
            }
        }
    } catch (const SqlError& error) {
        output.push_back(ErrorMessage{error});
    }
    return output;
}

// The last branch takes whatever is left to be SetNoCount. A new statement kind needs its own
// branch, or std::get raises bad_variant_access, which runBatch does not catch.
void Session::run(const Statement& statement, std::vector<BatchOutput>& output) {
    if (const auto* select = std::get_if<Select>(&statement.body)) {
        ResultSet result = this->select(*select);
        // Counted before the result is moved into the output, since its rows can't be relied on
        // afterwards.
        const std::size_t rows = result.rows.size();
        // Built in place: GCC 12 at -O2 wrongly sees a temporary variant's
        // inactive members as read uninitialised when it is moved in.
        output.emplace_back(std::in_place_type<ResultSet>, std::move(result));
        // The flag belongs to the session, so a SET NOCOUNT ON in one batch also silences the
        // counts of later batches.
        if (!noCount_) {
            output.emplace_back(std::in_place_type<RowCount>, RowCount{rows});
        }
    } else if (const auto* use = std::get_if<Use>(&statement.body)) {
        this->use(use->database, output);
    } else if (const auto* create = std::get_if<CreateDatabase>(&statement.body)) {
        createDatabase(create->name);
    } else {
        noCount_ = std::get<SetNoCount>(statement.body).on;
    }
}

// Such logins act as dbo and need no user entry in the database, which is why callers test this
// before or instead of looking up a user.
bool Session::entersAsOwner(const Database& database) const {
    return login_->sysadmin || sameName(database.owner, login_->name);
}

// Finds a database and checks that the login may enter it. Null is not a failure: it stands for a
// system database, which is open to every login and has no record to return, so callers must
// handle it. An unknown name raises 911, and a login that is neither owner nor mapped to a user
// raises 916.
Database* Session::enterable(const std::string& name, int line) {
    if (isSystemDatabase(name)) {
        return nullptr;
    }
    Database* database = findDatabase(*instance_, name);
    if (!database) {
        throw SqlError(911, 16,
                       "Database '" + name +
                           "' does not exist. Make sure that the name is entered correctly.",
                       line);
    }
    if (!entersAsOwner(*database) && !findUserOfLogin(*database, login_->name)) {
        throw SqlError(916, 14,
                       "The server principal \"" + login_->name +
                           "\" is not able to access the database \"" + name +
                           "\" under the current security context.",
                       line);
    }
    return database;
}

// enterable raises before database_ is touched, so a failed USE keeps the previous context. An
// ordinary database is remembered under its recorded spelling, a system database as it was typed.
void Session::use(const std::string& name, std::vector<BatchOutput>& output) {
    const Database* database = enterable(name, 0);
    database_ = database ? database->name : name;
    output.push_back(InfoMessage{"Changed database context to '" + database_ + "'."});
}

// Permission comes first, so a login without it gets 262 even when the name is already taken.
void Session::createDatabase(const std::string& name) {
    if (!login_->sysadmin && !login_->dbcreator) {
        throw SqlError(262, 14, "CREATE DATABASE permission denied in database 'master'.");
    }
    if (isSystemDatabase(name) || findDatabase(*instance_, name)) {
        throw SqlError(1801, 16,
                       "Database '" + name + "' already exists. Choose a different database name.");
    }
    addDatabase(*instance_, name, login_->name);
}

// Membership as the server records it: the database owner and sysadmin
// members enter as dbo, who belongs to db_owner alone (and to public), so
// IS_MEMBER gives them 0 for every other role.
Value Session::isMember(const std::string& role) const {
    if (sameName(role, "public")) {
        return std::int64_t{1};
    }
    const bool fixed = containsName(fixedDatabaseRoles, role);
    Database* database = findDatabase(*instance_, database_);
    const bool isDbo = database ? entersAsOwner(*database) : login_->sysadmin;
    if (!database) {
        // With no database record only the fixed roles are known: a sysadmin gets 1 for db_owner,
        // any other fixed role or login gets 0, and an unfamiliar role name gives Null.
        return fixed ? Value{std::int64_t{isDbo && sameName(role, "db_owner") ? 1 : 0}}
                     : Value{Null{}};
    }
    // Null means the role does not exist, 0 that it exists without this login in it. The
    // difference shows in a filter: IS_MEMBER('nosuch') = 0 matches no row, because Null equals
    // nothing.
    if (!fixed && !containsName(database->roles, role)) {
        return Null{};
    }
    if (isDbo) {
        return std::int64_t{sameName(role, "db_owner") ? 1 : 0};
    }
    const DatabaseUser* user = findUserOfLogin(*database, login_->name);
    return std::int64_t{user && containsName(user->roles, role) ? 1 : 0};
}

// Follows the same owner test as isMember, so the two agree on who is dbo. A login with no user
// entry in the current database is reported as guest.
Value Session::currentUserName() const {
    Database* database = findDatabase(*instance_, database_);
    if (database ? entersAsOwner(*database) : login_->sysadmin) {
        return std::string("dbo");
    }
    const DatabaseUser* user = database ? findUserOfLogin(*database, login_->name) : nullptr;
    return user ? user->name : std::string("guest");
}

Session::Table Session::table(const TableRef& reference) {
    const std::vector<std::string>& parts = reference.parts;
    const SqlError invalidObject(208, 16, "Invalid object name '" + joinedName(parts) + "'.");
    if (parts.size() > 3) {
        throw invalidObject;
    }
    const std::string& tableName = parts.back();
    const std::string schema = parts.size() >= 2 ? parts[parts.size() - 2] : "dbo";
    // Access is checked before the object name, so a database the login can't enter gives 911 or
    // 916 rather than 208. The pointer is null in a system database; the two principal views
    // receive it as it is, and the ApiKeys branch tests it.
    Database* database = enterable(parts.size() == 3 ? parts[0] : database_, 0);
    Table table{reference.alias.empty() ? tableName : reference.alias, {}};
    if (sameName(schema, "sys") && sameName(tableName, "databases")) {
        table.data = databasesView(*instance_);
    } else if (sameName(schema, "sys") && sameName(tableName, "database_principals")) {
        table.data = principalsView(database);
    } else if (sameName(schema, "sys") && sameName(tableName, "database_role_members")) {
        table.data = roleMembersView(database);
    } else if (sameName(schema, "dbo") && sameName(tableName, "ApiKeys") && database &&
               database->hasApiKeysTable) {
        const DatabaseUser* user = findUserOfLogin(*database, login_->name);
        // A user entry alone lets a login into the database but not read the keys; that takes
        // ownership, db_datareader or db_owner.
        const bool mayRead =
            entersAsOwner(*database) || (user && (containsName(user->roles, "db_datareader") ||
                                                  containsName(user->roles, "db_owner")));
        if (!mayRead) {
            throw SqlError(229, 14,
                           "The SELECT permission was denied on the object 'ApiKeys', database '" +
                               database->name + "', schema 'dbo'.");
        }
        table.data = apiKeysTable(*database);
    } else {
        throw invalidObject;
    }
    return table;
}

// Loads the tables, joins them in FROM order, filters by WHERE and only then builds the output
// rows. Until that last step a row is just a list of row indexes, so no cell values are copied
// while joining.
ResultSet Session::select(const Select& select) {
    std::vector<Table> tables;
    for (const TableRef& reference : select.from) {
        tables.push_back(table(reference));
    }
    // A row of the joined tables is one row index per table.
    using Combination = std::vector<std::size_t>;
    // Turns a column reference into a table index and a column index. The search goes on after a
    // hit, because a second match must raise 209: with two tables that both have a name column, a
    // bare "name" is ambiguous and a prefix settles it.
    const auto column = [&](const ColumnRef& ref) -> std::pair<std::size_t, std::size_t> {
        const std::string& name = ref.parts.back();
        std::optional<std::pair<std::size_t, std::size_t>> found;
        for (std::size_t t = 0; t < tables.size(); ++t) {
            if (ref.parts.size() == 2 && !sameName(tables[t].name, ref.parts[0])) {
                continue;
            }
            for (std::size_t c = 0; c < tables[t].data.columns.size(); ++c) {
                if (sameName(tables[t].data.columns[c], name)) {
                    if (found) {
                        throw SqlError(209, 16, "Ambiguous column name '" + name + "'.");
                    }
                    found = {t, c};
                }
            }
        }
        if (!found && ref.parts.size() > 1) {
            throw SqlError(4104, 16,
                           "The multi-part identifier \"" + joinedName(ref.parts) +
                               "\" could not be bound.");
        }
        if (!found) {
            throw SqlError(207, 16, "Invalid column name '" + name + "'.");
        }
        return *found;
    };
    const auto evaluate = [&](const Expression& expression, const Combination& row) -> Value {
        if (const auto* literal = std::get_if<Literal>(&expression)) {
            return literal->value;
        }
        if (const auto* member = std::get_if<IsMember>(&expression)) {
            return isMember(member->role);
        }
        if (std::holds_alternative<CurrentUserName>(expression)) {
            return currentUserName();
        }
        const auto [t, c] = column(std::get<ColumnRef>(expression));
        // While joining, a row covers only the tables reached so far. An ON condition of the first
        // table that names the second finds t = 1 with a row of size 1, and is refused instead of
        // reading past the end.
        if (t >= row.size()) {
            throw SqlError(4104, 16,
                           "The multi-part identifier \"" +
                               joinedName(std::get<ColumnRef>(expression).parts) +
                               "\" could not be bound.");
        }
        return tables[t].data.rows[row[t]][c];
    };
    // An empty condition list holds for every row, so a table without ON conditions yields the
    // full cross product and a query without WHERE keeps everything.
    const auto holds = [&](const std::vector<Comparison>& conditions, const Combination& row) {
        return std::all_of(conditions.begin(), conditions.end(), [&](const Comparison& condition) {
            return equalValues(evaluate(condition.left, row), evaluate(condition.right, row));
        });
    };

    // The single empty combination is the seed of the join. With tables of 2 and 3 rows it grows
    // to 2 combinations, then to at most 6. With no FROM it survives as it is, which is why SELECT
    // 1 returns one row.
    std::vector<Combination> rows{Combination{}};
    for (std::size_t t = 0; t < tables.size(); ++t) {
        std::vector<Combination> joined;
        for (const Combination& row : rows) {
            for (std::size_t r = 0; r < tables[t].data.rows.size(); ++r) {
                Combination next = row;
                next.push_back(r);
                if (holds(select.from[t].on, next)) {
                    joined.push_back(std::move(next));
                }
            }
        }
        rows = std::move(joined);
    }
    std::erase_if(rows, [&](const Combination& row) { return !holds(select.where, row); });

    ResultSet result;
    bool counts = false;
    for (const SelectItem& item : select.items) {
        result.columns.push_back(item.name);
        counts = counts || std::holds_alternative<CountAll>(item.expression);
    }
    if (counts) {
        std::vector<Value> values;
        for (const SelectItem& item : select.items) {
            // There is no grouping, so a plain column next to a count has no single value and is
            // refused.
            if (const auto* ref = std::get_if<ColumnRef>(&item.expression)) {
                throw SqlError(8120, 16,
                               "Column '" + joinedName(ref->parts) +
                                   "' is invalid in the select list because it is not contained in "
                                   "either an aggregate function or the GROUP BY clause.");
            }
            // The empty row is enough here: column references were refused just above, and the
            // remaining expressions don't look at the row. A count over no matching rows still
            // gives one result row, holding 0.
            values.push_back(std::holds_alternative<CountAll>(item.expression)
                                 ? Value{std::int64_t(rows.size())}
                                 : evaluate(item.expression, {}));
        }
        result.rows.push_back(std::move(values));
        return result;
    }
    for (const Combination& row : rows) {
        std::vector<Value> values;
        for (const SelectItem& item : select.items) {
            values.push_back(evaluate(item.expression, row));
        }
        result.rows.push_back(std::move(values));
    }
    return result;
}

} // namespace sim::sql
