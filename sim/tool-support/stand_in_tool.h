#pragma once

#include "platform/sim/sim_root.h"

#include <string>
#include <vector>

// The frame of a stand-in tool: it runs on the machine that TALVORA_SIM_ROOT
// names, journals its invocation before anything else, and refuses what it
// does not recognise with a message on standard error and a non-zero exit.
namespace sim {

struct ToolInvocation {
    SimRoot machine;
    std::vector<std::string> arguments;
};

// Reads the machine and the arguments and journals the call; the tool's
// output then leaves in the machine's OEM code page. Exits with code
// 9009 (as a missing command does) when no machine is named.
ToolInvocation startTool(const std::string& program, int argc, char** argv);

// Writes "<program>: <message>" to standard error and returns the exit code.
int refuse(const std::string& program, const std::string& message, int exitCode = 1);

} // namespace sim
