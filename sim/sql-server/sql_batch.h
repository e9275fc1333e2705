#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// The statements the simulated server understands, as parsed from one batch:
// SET NOCOUNT, USE, CREATE DATABASE, and SELECT over the catalog views
// sys.databases, sys.database_principals, sys.database_role_members and the
// table dbo.ApiKeys, with JOIN ... ON, WHERE ... AND ..., COUNT(*) and
// IS_MEMBER. Anything else is a syntax error, so that no statement the server
// does not know passes silently.
namespace sim::sql {

struct Null {};
using Value = std::variant<Null, std::int64_t, std::string>;

struct Literal {
    Value value;
};
struct ColumnRef {
    std::vector<std::string> parts; // [table or alias,] column
};
struct CountAll {};
struct IsMember {
    std::string role;
};
// USER_NAME() without an argument: the connected user's name in the database.
struct CurrentUserName {};
using Expression = std::variant<Literal, ColumnRef, CountAll, IsMember, CurrentUserName>;

struct Comparison {
    Expression left;
    Expression right;
};

struct SelectItem {
    Expression expression;
    std::string name; // the column's header; empty when it has none
};

struct TableRef {
    std::vector<std::string> parts; // [database.][schema.]table
    std::string alias;
    std::vector<Comparison> on; // empty for the first table
};

struct Select {
    std::vector<SelectItem> items;
    std::vector<TableRef> from;
    std::vector<Comparison> where;
};
struct Use {
    std::string database;
};
struct CreateDatabase {
    std::string name;
};
struct SetNoCount {
    bool on = false;
};

struct Statement {
    int line = 1;
    std::variant<Select, Use, CreateDatabase, SetNoCount> body;
};

// Raises SqlError (102 or 105) for text it does not understand.
std::vector<Statement> parseBatch(const std::string& batch);

std::string joinedName(const std::vector<std::string>& parts);

} // namespace sim::sql
