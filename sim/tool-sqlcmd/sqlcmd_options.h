#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The two sqlcmd programs found on Windows machines: the one of SQL Server's
// tools (over ODBC) and the newer go-sqlcmd. They share the command line the
// manager uses but differ in the forms they accept, in where messages go and
// in the encodings they read and write.
enum class SqlcmdVariant { Odbc, Go };

// The command line of sqlcmd, as far as the manager uses it. The password is
// taken from SQLCMDPASSWORD only: -P is not accepted, so a password on the
// command line cannot go unnoticed.
struct SqlcmdOptions {
    bool listServers = false;             // -L
    std::string server = ".";             // -S
    std::string database;                 // -d
    std::string user;                     // -U
    std::optional<std::string> inputFile; // -i
    bool trimTrailingSpaces = false;      // -W
    bool printHeaders = true;             // -h -1 turns them off
    int controlCharacters = 0;            // -k1: each one becomes a space; -k2: each run does
    int errorLevel = 0;                   // -m: lowest level of the errors printed
    std::string separator = " ";          // -s
    // -r0: errors of level 11 and above go to standard error; -r1: every message does.
    std::optional<int> errorsToStandardError;
    std::optional<int> inputCodePage; // -f (ODBC only)
};

// Raised for a command line the tool rejects, with the tool's own message.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

SqlcmdOptions parseSqlcmdOptions(const std::vector<std::string>& arguments, SqlcmdVariant variant);
