#pragma once

#include "sim_root.h"

#include <string>
#include <vector>

namespace sim {

// Appends one invocation of a stand-in tool to <sim root>/journal.jsonl:
// {"program": ..., "arguments": [...], "environment": [names of extra variables]}.
// Values of the variables never reach the journal.
void appendJournal(const SimRoot& root, const std::string& program,
                   const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environmentNames);

} // namespace sim
