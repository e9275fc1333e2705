/*
 * Records a tool's invocation as one line of JSON.
 */
#include "sim_journal.h"

#include <nlohmann/json.hpp>

namespace sim {

void appendJournal(const SimRoot& root, const std::string& program,
                   const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environmentNames) {
    const nlohmann::json entry = {
        {"program", program}, {"arguments", arguments}, {"environment", environmentNames}};
    // The replace handler substitutes U+FFFD for invalid UTF-8 in an argument, where the default
    // would throw; -1 keeps the entry on one line.
    appendLineLocked(root.journalFile(),
                     entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

} // namespace sim
