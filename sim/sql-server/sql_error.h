#pragma once

#include <stdexcept>
#include <string>

namespace sim::sql {

// An error raised by the server while it compiles or runs a batch, printed by
// the client as "Msg N, Level L, State S, Server X, Line n" and its message.
class SqlError : public std::runtime_error {
public:
    SqlError(int number, int level, std::string message, int line = 0)
        : std::runtime_error(message), number(number), level(level), line(line) {}

    int number;
    int level;
    int state = 1;
    int line;
};

inline SqlError syntaxErrorNear(const std::string& text, int line) {
    return SqlError(102, 15, "Incorrect syntax near '" + text + "'.", line);
}

} // namespace sim::sql
