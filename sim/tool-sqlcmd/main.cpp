// Stand-in for sqlcmd over the machine's simulated SQL Server, behaving as the
// variant that the machine declares (its "sqlcmd" setting). The password comes
// from SQLCMDPASSWORD; without one, the tool asks for it on its input.
#include "console_code_page.h"
#include "platform/sim/sim_code_page.h"
#include "platform/sim/sim_journal.h"
#include "platform/sim/sim_paths.h"
#include "sql_server_store.h"
#include "sql_session.h"
#include "sqlcmd_options.h"
#include "sqlcmd_output.h"

#include <cstdlib>
#include <iostream>
#include <regex>

namespace {

const char* lineEnd = "\r\n";
const std::string odbcDriverPrefix = "Microsoft ODBC Driver 18 for SQL Server : ";

SqlcmdVariant declaredVariant(const sim::SimRoot& root) {
    return root.settings().value("sqlcmd", "odbc") == "go" ? SqlcmdVariant::Go
                                                           : SqlcmdVariant::Odbc;
}

int listServers(const sim::sql::SqlServerStore& store, SqlcmdVariant variant) {
    sim::sql::ServerState state = store.read();
    const std::string indent = variant == SqlcmdVariant::Go ? "   " : "    ";
    std::cout << lineEnd << "Servers:" << lineEnd;
    if (state.browserRunning) {
        for (const sim::sql::Instance& instance : state.instances) {
            if (instance.running) {
                std::cout << indent << sim::sql::serverName(instance, store.computerName())
                          << lineEnd;
            }
        }
    }
    for (const std::string& server : state.networkServers) {
        std::cout << indent << server << lineEnd;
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

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Both variants recognise UTF-16 by its byte-order mark. Otherwise go-sqlcmd
// reads UTF-8 (skipping its mark), and the ODBC one the page given with -f or
// else the ANSI code page, even after a UTF-8 mark.
std::string decodedScript(const std::string& bytes, SqlcmdVariant variant,
                          const SqlcmdOptions& options, const sim::SimRoot& root) {
    if (startsWith(bytes, "\xFF\xFE")) {
        return sim::utf16ToUtf8(bytes.substr(2), false);
    }
    if (startsWith(bytes, "\xFE\xFF")) {
        return sim::utf16ToUtf8(bytes.substr(2), true);
    }
    if (variant == SqlcmdVariant::Go) {
        return startsWith(bytes, "\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
    }
    const int codePage =
        options.inputCodePage.value_or(root.settings().value("ansiCodePage", 1252));
    if (codePage == 65001) {
        return startsWith(bytes, "\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
    }
    return sim::codePageToUtf8(bytes, codePage);
}

std::string readScript(const sim::SimRoot& root, const SqlcmdOptions& options,
                       SqlcmdVariant variant) {
    const std::string& windowsPath = *options.inputFile;
    std::string bytes;
    try {
        bytes = sim::readWholeFile(sim::SimPaths(root).toHost(windowsPath));
    } catch (const std::exception&) {
        throw std::runtime_error(
            "Sqlcmd: Error: Error occurred while opening or operating on file " + windowsPath +
            " (Reason: The system cannot find the file specified).");
    }
    return decodedScript(bytes, variant, options, root);
}

int runScript(const sim::sql::SqlServerStore& store, const SqlcmdOptions& options,
              SqlcmdVariant variant, const std::string& password) {
    const std::string script =
        options.inputFile ? readScript(store.root(), options, variant) : std::string();
    const std::string computerName = store.computerName();
    store.edit([&](sim::sql::ServerState& state) {
        sim::sql::Session session(state, options.server, computerName, options.user, password,
                                  options.database);
        SqlcmdPrinter printer(options, variant, session.serverName());
        for (const std::string& batch : batches(script)) {
            const PrintedBatch printed = printer.print(session.runBatch(batch));
            std::cout << printed.standardOutput << std::flush;
            std::cerr << printed.standardError;
        }
    });
    return 0;
}

// The ODBC tool reports a failed connection on standard error with its own
// prefix; go-sqlcmd prints the driver's text on standard output, twice.
int connectionFailed(const sim::sql::ConnectError& error, SqlcmdVariant variant) {
    if (variant == SqlcmdVariant::Odbc) {
        for (const std::string& line : error.lines) {
            std::cerr << "Sqlcmd: Error: " << line << "." << lineEnd;
        }
        return 1;
    }
    const auto withoutPrefix = [](std::string line) {
        return startsWith(line, odbcDriverPrefix) ? line.erase(0, odbcDriverPrefix.size()) : line;
    };
    const std::string first = withoutPrefix(error.lines.front());
    const bool refusedLogin =
        startsWith(first, "Login failed") || startsWith(first, "Cannot open database");
    // A server that cannot be reached: the driver's summary, its last line.
    const std::string text = refusedLogin ? first : withoutPrefix(error.lines.back());
    const std::string shown = (refusedLogin ? "mssql: login error: " : "mssql: ") + text;
    std::cout << shown << lineEnd << shown << lineEnd;
    return 1;
}

// Both variants ask for the password when SQLCMDPASSWORD is not set;
// go-sqlcmd also takes an empty one as not set.
std::optional<std::string> promptedPassword(const char* variable, const SqlcmdOptions& options,
                                            SqlcmdVariant variant) {
    const bool missing = !variable || (variant == SqlcmdVariant::Go && !*variable);
    if (!missing || options.user.empty() || options.listServers) {
        return std::nullopt;
    }
    std::cout << "Password: " << std::flush;
    std::string typed;
    if (!std::getline(std::cin, typed)) {
        throw std::runtime_error("Sqlcmd: Error: no password was given.");
    }
    return typed;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const sim::SimRoot root = sim::SimRoot::fromEnvironment();
    const char* password = std::getenv("SQLCMDPASSWORD");
    sim::appendJournal(root, "sqlcmd", arguments,
                       password ? std::vector<std::string>{"SQLCMDPASSWORD"}
                                : std::vector<std::string>{});
    const SqlcmdVariant variant = declaredVariant(root);
    // The ODBC tool writes in the console's code page, go-sqlcmd in UTF-8.
    sim::writeConsoleInCodePage(variant == SqlcmdVariant::Go ? 65001 : sim::oemCodePage(root));
    const sim::sql::SqlServerStore store(root);
    try {
        const SqlcmdOptions options = parseSqlcmdOptions(arguments, variant);
        if (options.listServers) {
            return listServers(store, variant);
        }
        const std::optional<std::string> typed = promptedPassword(password, options, variant);
        return runScript(store, options, variant, typed ? *typed : password ? password : "");
    } catch (const sim::sql::ConnectError& error) {
        return connectionFailed(error, variant);
    } catch (const std::exception& error) {
        std::cerr << error.what() << lineEnd;
        return 1;
    }
}
