// Stand-in for reg. It knows one key: the names of the SQL Server instances,
// which it lists from the machine's simulated SQL Server as "reg query" does
// on a French Windows, in its OEM code page.
#include "console_code_page.h"
#include "platform/sim/sim_journal.h"
#include "sql_server_store.h"

#include <iostream>

namespace {

const char* lineEnd = "\r\n";
const std::string instanceNamesKey =
    "SOFTWARE\\Microsoft\\Microsoft SQL Server\\Instance Names\\SQL";

int notFound() {
    std::cerr << "ERREUR : Le système n'a pas trouvé la clé ou la valeur de Registre spécifiée."
              << lineEnd;
    return 1;
}

// HKLM\... and HKEY_LOCAL_MACHINE\... name the same key; case does not matter.
bool isInstanceNamesKey(const std::string& key) {
    for (const std::string root : {"HKLM\\", "HKEY_LOCAL_MACHINE\\"}) {
        if (key.size() == root.size() + instanceNamesKey.size() &&
            sim::sql::sameName(key.substr(0, root.size()), root) &&
            sim::sql::sameName(key.substr(root.size()), instanceNamesKey)) {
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
    sim::writeConsoleInCodePage(sim::oemCodePage(root));
    if (arguments.size() != 2 || !sim::sql::sameName(arguments[0], "query")) {
        std::cerr << "ERREUR : Syntaxe incorrecte." << lineEnd
                  << "Tapez \"REG /?\" pour afficher la syntaxe." << lineEnd;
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
            std::cout << "    " << instance.name << "    REG_SZ    MSSQL" << instance.majorVersion
                      << "." << instance.name << lineEnd;
        }
        std::cout << lineEnd;
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "ERREUR : " << error.what() << lineEnd;
        return 1;
    }
}
