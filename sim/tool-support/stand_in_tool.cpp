/*
 * Sets up a tool's run from the environment and its argument vector, and gives it one form for
 * error messages.
 */
#include "stand_in_tool.h"

#include "console_code_page.h"
#include "platform/sim/sim_journal.h"

#include <cstdlib>
#include <iostream>

namespace sim {

ToolInvocation startTool(const std::string& program, int argc, char** argv) {
    const char* root = std::getenv("TALVORA_SIM_ROOT");
    if (!root || !*root) {
        std::cerr << program << ": TALVORA_SIM_ROOT ne désigne aucune machine simulée\n";
        std::exit(9009);
    }
    // Leaves out argv[0], the program's own name, so argc must be at least 1.
    ToolInvocation invocation{SimRoot(root), std::vector<std::string>(argv + 1, argv + argc)};
    // The stand-in tools take no extra environment variables.
    appendJournal(invocation.machine, program, invocation.arguments, {});
    // Comes after the root check, since the code page is read from the machine.
    writeConsoleInCodePage(oemCodePage(invocation.machine));
    return invocation;
}

int refuse(const std::string& program, const std::string& message, int exitCode) {
    std::cerr << program << ": " << message << '\n';
    return exitCode;
}

} // namespace sim
