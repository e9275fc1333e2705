#pragma once

#include "sql_session.h"
#include "sqlcmd_options.h"

#include <string>
#include <vector>

// What a batch prints on each stream.
struct PrintedBatch {
    std::string standardOutput;
    std::string standardError;
};

// Prints a batch's results as sqlcmd does, with Windows line ends: result
// rows (with headers and a line of dashes unless -h -1), "(n rows affected)",
// informational messages, and errors as "Msg N, Level L, State S, Server X,
// Line n" followed by the message. Messages go to standard output unless -r
// sends them to standard error, where go-sqlcmd leaves out the "Msg" line and
// adds an empty one.
class SqlcmdPrinter {
public:
    SqlcmdPrinter(const SqlcmdOptions& options, SqlcmdVariant variant, std::string serverName)
        : options_(options), variant_(variant), serverName_(std::move(serverName)) {}

    PrintedBatch print(const std::vector<sim::sql::BatchOutput>& outputs);

private:
    std::string resultSet(const sim::sql::ResultSet& result) const;
    std::string cell(const sim::sql::Value& value) const;
    // Appends a message of that level, with its "Msg" line when it has one.
    void message(PrintedBatch& printed, int level, const std::string& header,
                 const std::string& text) const;

    const SqlcmdOptions& options_;
    SqlcmdVariant variant_;
    std::string serverName_;
    bool printedResult_ = false;
};
