// Stand-in for sqlcmd over the machine's simulated SQL Server. It never reads
// its standard input: the password comes from SQLCMDPASSWORD alone.
#include <cstdlib>
#include <iostream>
#include <regex>

#include "platform/sim/sim_journal.h"
#include "platform/sim/sim_paths.h"
#include "sql_server_store.h"
#include "sql_session.h"
#include "sqlcmd_options.h"
#include "sqlcmd_output.h"

namespace {

const char* lineEnd = "\r\n";

int listServers(const sim::sql::SqlServerStore& store) {
    sim::sql::ServerState state = store.read();
    std::cout << lineEnd << "Servers:" << lineEnd;
    if (state.browserRunning) {
        for (const sim::sql::Instance& instance : state.instances) {
            if (instance.running) {
                std::cout << "    " << sim::sql::serverName(instance, store.computerName()) << lineEnd;
            }
        }
    }
    for (const std::string& server : state.networkServers) {
        std::cout << "    " << server << lineEnd;
    }
    std::cout << lineEnd;
    return 0;
}

// The script's batches, split at the lines that hold GO alone.
std::vector<std::string> batches(const std::string& script) {
    static const std::regex go(R"(^\s*[Gg][Oo]\s*$)");
    std::vector<std::string> result(1);
    std::size_t start = 0;
    while (start <= script.size()) {
        const std::size_t end = std::min(script.find('\n', start), script.size());
        const std::string line = script.substr(start, end - start);
        if (std::regex_match(line, go)) {
            result.emplace_back();
        } else {
            result.back() += line + "\n";
        }
        start = end + 1;
    }
    return result;
}

std::string readScript(const sim::SimRoot& root, const std::string& windowsPath) {
    try {
        std::string script = sim::readWholeFile(sim::SimPaths(root).toHost(windowsPath));
        if (script.rfind("\xEF\xBB\xBF", 0) == 0) {
            script.erase(0, 3);
        }
        return script;
    } catch (const std::exception&) {
        throw std::runtime_error("Sqlcmd: Error: Error occurred while opening or operating on file " + windowsPath
                                 + " (Reason: The system cannot find the file specified).");
    }
}

int runScript(const sim::sql::SqlServerStore& store, const SqlcmdOptions& options, const std::string& password) {
    const std::string script = options.inputFile ? readScript(store.root(), *options.inputFile) : std::string();
    const std::string computerName = store.computerName();
    store.edit([&](sim::sql::ServerState& state) {
        sim::sql::Session session(state, options.server, computerName, options.user, password, options.database);
        SqlcmdPrinter printer(options, session.serverName());
        for (const std::string& batch : batches(script)) {
            std::cout << printer.print(session.runBatch(batch));
        }
    });
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const sim::SimRoot root = sim::SimRoot::fromEnvironment();
    const char* password = std::getenv("SQLCMDPASSWORD");
    sim::appendJournal(root, "sqlcmd", arguments,
                       password ? std::vector<std::string>{"SQLCMDPASSWORD"} : std::vector<std::string>{});
    const sim::sql::SqlServerStore store(root);
    try {
        const SqlcmdOptions options = parseSqlcmdOptions(arguments);
        if (options.listServers) {
            return listServers(store);
        }
        return runScript(store, options, password ? password : "");
    } catch (const sim::sql::ConnectError& error) {
        for (const std::string& line : error.lines) {
            std::cerr << "Sqlcmd: Error: " << line << "." << lineEnd;
        }
        return 1;
    } catch (const std::exception& error) {
        std::cerr << error.what() << lineEnd;
        return 1;
    }
}
