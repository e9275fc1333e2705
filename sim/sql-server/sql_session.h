#pragma once

#include "sql_batch.h"
#include "sql_error.h"
#include "sql_server_state.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace sim::sql {

// The connection could not be made; the lines are what the client reports.
class ConnectError : public std::runtime_error {
public:
    explicit ConnectError(std::vector<std::string> lines)
        : std::runtime_error(lines.empty() ? std::string() : lines.front()),
          lines(std::move(lines)) {}
    std::vector<std::string> lines;
};

struct ResultSet {
    std::vector<std::string> columns;
    std::vector<std::vector<Value>> rows;
};
struct InfoMessage {
    std::string text;
};
struct ErrorMessage {
    SqlError error;
};
struct RowCount {
    std::size_t rows = 0;
};
using BatchOutput = std::variant<ResultSet, InfoMessage, ErrorMessage, RowCount>;

// Resolves a client's server name ("HOST", "HOST\INSTANCE", ".", "localhost",
// "(local)", optionally with ",port" or "tcp:") to an instance of this machine.
Instance* resolveServer(ServerState& state, const std::string& serverName,
                        const std::string& computerName);

// One login connected to one instance of the state. Running a batch may change
// the state (CREATE DATABASE); the caller writes it back.
class Session {
public:
    // Raises ConnectError for an unknown or stopped server, a failed login, or a
    // database the login cannot open.
    Session(ServerState& state, const std::string& serverName, const std::string& computerName,
            const std::string& login, const std::string& password, const std::string& database);

    // Runs the batch's statements in order; the first error ends the batch.
    std::vector<BatchOutput> runBatch(const std::string& batch);

    const std::string& serverName() const { return serverName_; }
    const std::string& currentDatabase() const { return database_; }
    Instance& instance() { return *instance_; }
    const Login& login() const { return *login_; }

private:
    struct Table;
    void run(const Statement& statement, std::vector<BatchOutput>& output);
    void use(const std::string& database, std::vector<BatchOutput>& output);
    void createDatabase(const std::string& name);
    ResultSet select(const Select& select);
    Table table(const TableRef& reference);
    Database* enterable(const std::string& name, int line);
    Value isMember(const std::string& role) const;
    Value currentUserName() const;
    bool entersAsOwner(const Database& database) const;

    Instance* instance_ = nullptr;
    Login* login_ = nullptr;
    std::string serverName_;
    std::string database_ = "master";
    bool noCount_ = false;
};

} // namespace sim::sql
