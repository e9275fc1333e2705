#pragma once

#include <string>
#include <vector>

#include "sql_session.h"
#include "sqlcmd_options.h"

// Prints a batch's results as sqlcmd does, with Windows line ends: result
// rows (with headers and a line of dashes unless -h -1), "(n rows affected)",
// informational messages, and errors as "Msg N, Level L, State S, Server X,
// Line n" followed by the message.
class SqlcmdPrinter {
public:
    SqlcmdPrinter(const SqlcmdOptions& options, std::string serverName)
        : options_(options), serverName_(std::move(serverName)) {}

    std::string print(const std::vector<sim::sql::BatchOutput>& outputs);

private:
    std::string resultSet(const sim::sql::ResultSet& result) const;
    std::string cell(const sim::sql::Value& value) const;

    const SqlcmdOptions& options_;
    std::string serverName_;
    bool printedResult_ = false;
};
