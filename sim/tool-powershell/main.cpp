// Stand-in for powershell.exe: runs the few scripts of the manager that it
// recognises against the simulated machine; anything else fails loudly.
#include "recognised_scripts.h"
#include "stand_in_tool.h"

int main(int argc, char** argv) {
    sim::ToolInvocation invocation = sim::startTool("powershell", argc, argv);
    const powershell::PowerShellCall call{invocation.machine, std::move(invocation.arguments)};
    for (const powershell::ScriptHandler handler : powershell::recognisedScripts()) {
        if (const std::optional<int> exitCode = handler(call)) {
            return *exitCode;
        }
    }
    std::string shown;
    for (const auto& argument : call.arguments) {
        shown += " [" + argument + "]";
    }
    return sim::refuse("powershell", "script non reconnu par le PowerShell simulé:" + shown);
}
