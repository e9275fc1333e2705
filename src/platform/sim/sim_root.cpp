#include "sim_root.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace sim {

nlohmann::json defaultSettings() {
    return {
        {"computerName", "TALVORA-PC"},
        {"userName", "technicien"},
        {"isAdministrator", true},
        // What the user answers to an elevation prompt: "accept" or "decline".
        {"elevation", "accept"},
        {"managerExecutable", "C:\\Program Files\\Talvora Manager\\TalvoraManager.exe"},
        {"managerProductVersion", TALVORA_PRODUCT_VERSION},
        // A French Windows: console tools write in the OEM page, files without
        // a byte-order mark are read in the ANSI one.
        {"oemCodePage", 850},
        {"ansiCodePage", 1252},
        // The sqlcmd on the PATH: "odbc" (SQL Server's tools), "go" (go-sqlcmd) or "none".
        {"sqlcmd", "odbc"},
        // What the running Windows says of itself.
        {"windowsProductName", "Windows 11 Pro"},
        {"windowsDisplayVersion", "23H2"},
        {"windowsVersion", "10.0.22631.4602"},
        // "stopped": opening an event log fails as when its service does not run.
        {"eventLogService", "running"},
        // false: the stand-in API keeps running and accepts connections, but
        // answers none of its requests, as a hung API does.
        {"quorvelApiAnswers", true},
    };
}

SimRoot::SimRoot(fs::path folder) : folder_(std::move(folder)) {}

SimRoot SimRoot::fromEnvironment() {
    // A variable that is set but empty counts as unset, here and for the two fallbacks below.
    if (const char* root = std::getenv("TALVORA_SIM_ROOT"); root && *root) {
        return SimRoot(root);
    }
    fs::path data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        data = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        data = fs::path(home) / ".local" / "share";
    } else {
        data = fs::temp_directory_path();
    }
    return SimRoot(data / "talvora-sim");
}

SimRoot SimRoot::fromArguments(std::vector<std::string>& arguments) {
    // A lone --root without a folder is left in the arguments, and the environment's machine is
    // used.
    if (arguments.size() >= 2 && arguments[0] == "--root") {
        SimRoot root(arguments[1]);
        arguments.erase(arguments.begin(), arguments.begin() + 2);
        return root;
    }
    return fromEnvironment();
}

fs::path SimRoot::userFolder() const {
    return folder_ / "users" / userName();
}

void SimRoot::ensureCreated() const {
    fs::create_directories(drivesFolder() / "c");
    fs::create_directories(servicesFolder());
    fs::create_directories(runFolder());
    // Settings are written only when the file is missing, so calling this on an existing machine
    // keeps its changes.
    if (!fs::exists(settingsFile())) {
        writeFileAtomically(settingsFile(), defaultSettings().dump(2));
    }
}

void SimRoot::reset() const {
    fs::remove_all(folder_);
    ensureCreated();
}

nlohmann::json SimRoot::settings() const {
    nlohmann::json merged = defaultSettings();
    if (fs::exists(settingsFile())) {
        // update replaces whole top-level keys. A file holding only sqlcmd set to none gives that
        // value and keeps 850 for oemCodePage.
        merged.update(nlohmann::json::parse(readWholeFile(settingsFile())));
    }
    return merged;
}

void SimRoot::setSetting(const std::string& key, const nlohmann::json& value) const {
    nlohmann::json stored = fs::exists(settingsFile())
                                ? nlohmann::json::parse(readWholeFile(settingsFile()))
                                : defaultSettings();
    stored[key] = value;
    writeFileAtomically(settingsFile(), stored.dump(2));
}

// A process started through an accepted elevation prompt is elevated, and so
// are its children, whatever the user's own rights.
bool SimRoot::isAdministrator() const {
    // Only the exact text 1 elevates; any other value falls back to the isAdministrator setting.
    const char* elevated = std::getenv("TALVORA_SIM_ELEVATED");
    return (elevated && std::string(elevated) == "1") || settings().value("isAdministrator", true);
}

std::string SimRoot::userName() const {
    return settings().value("userName", "technicien");
}

void writeFileAtomically(const fs::path& file, const std::string& content,
                         const std::function<void(const fs::path& temporary)>& prepare) {
    fs::create_directories(file.parent_path());
    fs::path temporary = file;
    temporary += ".tmp-" + std::to_string(::getpid());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw std::runtime_error("Impossible d'écrire " + file.string());
    }
    std::size_t written = 0;
    while (written < content.size()) {
        ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n <= 0) {
            ::close(fd);
            fs::remove(temporary);
            throw std::runtime_error("Impossible d'écrire " + file.string());
        }
        written += static_cast<std::size_t>(n);
    }
    bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (synced && prepare) {
        try {
            prepare(temporary);
        } catch (...) {
            fs::remove(temporary);
            throw;
        }
    }
    if (!synced || std::rename(temporary.c_str(), file.c_str()) != 0) {
        fs::remove(temporary);
        throw std::runtime_error("Impossible d'écrire " + file.string());
    }
}

std::string readWholeFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("Impossible de lire " + file.string());
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

} // namespace sim

namespace sim {

void appendLineLocked(const fs::path& file, const std::string& line) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    ::flock(fd, LOCK_EX);
    ssize_t ignored = ::write(fd, line.data(), line.size());
    (void)ignored;
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

} // namespace sim
