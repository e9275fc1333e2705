// Stand-in for reg. It knows one key: the names of the SQL Server instances,
// which it lists from the machine's simulated SQL Server as "reg query" does.
#include <iostream>

#include "platform/sim/sim_journal.h"
#include "sql_server_store.h"

namespace {

const char* lineEnd = "\r\n";
const std::string instanceNamesKey = "SOFTWARE\\Microsoft\\Microsoft SQL Server\\Instance Names\\SQL";

int notFound() {
    std::cerr << "ERROR: The system was unable to find the specified registry key or value." << lineEnd;
    return 1;
}

// HKLM\... and HKEY_LOCAL_MACHINE\... name the same key; case does not matter.
bool isInstanceNamesKey(const std::string& key) {
    for (const std::string root : {"HKLM\\", "HKEY_LOCAL_MACHINE\\"}) {
        if (key.size() == root.size() + instanceNamesKey.size() && sim::sql::sameName(key.substr(0, root.size()), root)
            && sim::sql::sameName(key.substr(root.size()), instanceNamesKey)) {
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const sim::SimRoot root = sim::SimRoot::fromEnvironment();
    sim::appendJournal(root, "reg", arguments, {});
    if (arguments.size() != 2 || !sim::sql::sameName(arguments[0], "query")) {
        std::cerr << "ERROR: Invalid syntax." << lineEnd << "Type \"REG /?\" for usage." << lineEnd;
        return 1;
    }
    if (!isInstanceNamesKey(arguments[1])) {
        return notFound();
    }
    try {
        const sim::sql::ServerState state = sim::sql::SqlServerStore(root).read();
        if (state.instances.empty()) {
            return notFound();
        }
        std::cout << lineEnd << "HKEY_LOCAL_MACHINE\\" << instanceNamesKey << lineEnd;
        for (const sim::sql::Instance& instance : state.instances) {
            std::cout << "    " << instance.name << "    REG_SZ    MSSQL" << instance.majorVersion << "."
                      << instance.name << lineEnd;
        }
        std::cout << lineEnd;
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "ERROR: " << error.what() << lineEnd;
        return 1;
    }
}
