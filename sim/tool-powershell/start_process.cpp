// `Start-Process -FilePath '<executable>' -Verb RunAs`: the elevation prompt
// is answered as the machine's "elevation" setting says ("accept" or
// "decline"); an accepted prompt starts the executable, detached, as an
// elevated process (TALVORA_SIM_ELEVATED=1, inherited by its children as an
// elevated token is).
#include "platform/sim/sim_paths.h"
#include "recognised_scripts.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <sys/wait.h>
#include <unistd.h>

namespace powershell {
namespace {

const std::string prefix = "Start-Process -FilePath ";
const std::string suffix = " -Verb RunAs";

// The length of the quote character at position, 0 when there is none. PowerShell
// ends single-quoted strings at ' and at the typographic quotes U+2018 to U+201B.
std::size_t quoteLength(const std::string& text, std::size_t position) {
    if (position < text.size() && text[position] == '\'') {
        return 1;
    }
    if (position + 2 < text.size() && static_cast<unsigned char>(text[position]) == 0xE2 &&
        static_cast<unsigned char>(text[position + 1]) == 0x80 &&
        static_cast<unsigned char>(text[position + 2]) >= 0x98 &&
        static_cast<unsigned char>(text[position + 2]) <= 0x9B) {
        return 3;
    }
    return 0;
}

// The executable named by the command, when the command is exactly the expected one.
std::optional<std::string> executableOf(const std::string& command) {
    if (command.rfind(prefix, 0) != 0) {
        return std::nullopt;
    }
    std::size_t position = prefix.size();
    std::size_t quote = quoteLength(command, position);
    if (quote == 0) {
        return std::nullopt;
    }
    position += quote;
    std::string value;
    while (position < command.size()) {
        quote = quoteLength(command, position);
        if (quote == 0) {
            value += command[position++];
            continue;
        }
        const std::size_t next = quoteLength(command, position + quote);
        if (next == 0) {
            position += quote;
            return command.substr(position) == suffix ? std::optional<std::string>(value)
                                                      : std::nullopt;
        }
        // A doubled quote stands for one.
        value += command.substr(position, quote);
        position += quote + next;
    }
    return std::nullopt;
}

int startProcessError(const std::string& reason) {
    std::cerr << "Start-Process : Impossible d'exécuter cette commande en raison de l'erreur : "
              << reason << "\n";
    return 1;
}

// Starts the file detached from this process (double fork, new session).
bool startDetached(const std::filesystem::path& file) {
    const std::string path = file.string();
    const pid_t child = ::fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        ::setsid();
        if (::fork() != 0) {
            ::_exit(0);
        }
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, 0);
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        ::setenv("TALVORA_SIM_ELEVATED", "1", 1);
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        ::execv(path.c_str(), argv);
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

std::optional<int> runStartProcess(const PowerShellCall& call) {
    const auto command = call.scriptAfter({"-Command"});
    const auto executable = command ? executableOf(*command) : std::nullopt;
    if (!executable) {
        return std::nullopt;
    }
    std::filesystem::path file;
    try {
        file = sim::SimPaths(call.machine).toHost(*executable);
    } catch (const std::invalid_argument&) {
        return startProcessError("Le chemin d'accès spécifié est introuvable.");
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec) || ::access(file.c_str(), X_OK) != 0) {
        return startProcessError("Le fichier spécifié est introuvable.");
    }
    if (call.machine.settings().value("elevation", "accept") != "accept") {
        return startProcessError("L'opération a été annulée par l'utilisateur.");
    }
    if (!startDetached(file)) {
        return startProcessError("Le processus n'a pas pu être créé.");
    }
    return 0;
}

} // namespace powershell
