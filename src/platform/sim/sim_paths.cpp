#include "sim_paths.h"

#include "sim_service_channel.h"

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace sim {
namespace {

constexpr int AccessDenied = 5;

// Folders that only an elevated administrator may write into.
const char* const protectedFolders[] = {"c/program files", "c/program files (x86)", "c/windows"};

std::string lower(const std::string& text) {
    return serviceKey(text);
}

// The entry of folder named `name` whatever its case: the exact name first,
// then a case-insensitive match, else the name as given.
fs::path entryOf(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    if (fs::exists(folder / name, ec)) {
        return folder / name;
    }
    const std::string wanted = lower(name);
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (lower(entry.path().filename().string()) == wanted) {
            return entry.path();
        }
    }
    return folder / name;
}

std::string withoutTrailingDotsAndSpaces(std::string component) {
    if (component == "." || component == "..") {
        return component;
    }
    while (!component.empty() && (component.back() == '.' || component.back() == ' ')) {
        component.pop_back();
    }
    return component;
}

// What Windows' refusal means here, as the Win32 backend says it too.
const std::string accessDeniedAdvice =
    " : accès refusé, exécutez cette application avec des privilèges administrateur.";

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

std::runtime_error denied(const std::string& what, const std::string& windowsPath) {
    return std::runtime_error(what + windowsPath + " (code " + std::to_string(AccessDenied) + ")" +
                              accessDeniedAdvice);
}

} // namespace

fs::path SimPaths::toHost(const std::string& windowsPath) const {
    const bool hasDrive = windowsPath.size() >= 2 &&
                          std::isalpha(static_cast<unsigned char>(windowsPath[0])) &&
                          windowsPath[1] == ':';
    const bool isUnc = windowsPath.size() > 2 && isSeparator(windowsPath[0]) &&
                       isSeparator(windowsPath[1]) && windowsPath[2] != '?' &&
                       windowsPath[2] != '.';
    if (!hasDrive && !isUnc) {
        throw std::invalid_argument("Chemin Windows non pris en charge: " + windowsPath);
    }
    std::vector<std::string> components;
    std::string component;
    for (std::size_t i = 2; i <= windowsPath.size(); ++i) {
        if (i == windowsPath.size() || isSeparator(windowsPath[i])) {
            component = withoutTrailingDotsAndSpaces(component);
            if (!component.empty()) {
                components.push_back(component);
            }
            component.clear();
        } else {
            component += windowsPath[i];
        }
    }
    fs::path host;
    std::size_t rootDepth = 0; // ".." never climbs above the drive's or the share's root
    if (hasDrive) {
        host = root_.drivesFolder() /
               std::string(
                   1, static_cast<char>(std::tolower(static_cast<unsigned char>(windowsPath[0]))));
    } else {
        if (components.size() < 2) {
            throw std::invalid_argument("Chemin réseau incomplet: " + windowsPath);
        }
        host = root_.uncFolder() / lower(components[0]) / lower(components[1]);
        rootDepth = 2;
    }
    std::size_t depth = 0;
    for (std::size_t i = rootDepth; i < components.size(); ++i) {
        if (components[i] == "..") {
            if (depth > 0) {
                host = host.parent_path();
                --depth;
            }
        } else if (components[i] != ".") {
            host = entryOf(host, components[i]);
            ++depth;
        }
    }
    return host;
}

std::string SimPaths::fromHost(const fs::path& hostPath) const {
    const fs::path target = fs::weakly_canonical(hostPath);
    const fs::path unc = target.lexically_relative(fs::weakly_canonical(root_.uncFolder()));
    if (!unc.empty() && *unc.begin() != ".." && std::distance(unc.begin(), unc.end()) >= 2) {
        std::string text;
        for (const auto& part : unc) {
            text += '\\';
            text += part.string();
        }
        return '\\' + text;
    }
    const fs::path relative = target.lexically_relative(fs::weakly_canonical(root_.drivesFolder()));
    if (relative.empty() || *relative.begin() == "..") {
        return {};
    }
    auto part = relative.begin();
    std::string text(
        1, static_cast<char>(std::toupper(static_cast<unsigned char>(part->string()[0]))));
    text += ':';
    for (++part; part != relative.end(); ++part) {
        text += '\\';
        text += part->string();
    }
    if (text.size() == 2) {
        text += '\\';
    }
    return text;
}

std::string SimPaths::tempFolder() const {
    return "C:\\Users\\" + root_.userName() + "\\AppData\\Local\\Temp";
}

bool SimPaths::mayWrite(const fs::path& hostPath) const {
    if (root_.isAdministrator()) {
        return true;
    }
    const fs::path relative = fs::weakly_canonical(hostPath).lexically_relative(
        fs::weakly_canonical(root_.drivesFolder()));
    const std::string text = lower(relative.generic_string());
    for (const char* folder : protectedFolders) {
        const std::string prefix = folder;
        if (text == prefix || text.rfind(prefix + '/', 0) == 0) {
            return false;
        }
    }
    return true;
}

void SimPaths::writeFileAtomically(const fs::path& hostFile, const std::string& content) const {
    if (!mayWrite(hostFile)) {
        throw denied("Impossible d'écrire le fichier ", fromHost(hostFile));
    }
    std::error_code ec;
    const auto previous = fs::status(hostFile, ec);
    sim::writeFileAtomically(hostFile, content);
    if (fs::exists(previous)) {
        fs::permissions(hostFile, previous.permissions(), ec);
    }
}

void SimPaths::createDirectories(const fs::path& hostFolder) const {
    std::error_code ec;
    if (fs::is_directory(hostFolder, ec)) {
        return;
    }
    if (!mayWrite(hostFolder)) {
        throw denied("Impossible de créer le dossier ", fromHost(hostFolder));
    }
    fs::create_directories(hostFolder, ec);
    if (ec) {
        // The code CreateDirectoryW gives for the same cause, as the Windows message reads.
        const int code =
            ec == std::errc::permission_denied                                               ? 5
            : ec == std::errc::not_a_directory || ec == std::errc::no_such_file_or_directory ? 3
                                                                                             : 82;
        throw std::runtime_error("Impossible de créer le dossier " + fromHost(hostFolder) +
                                 " (code " + std::to_string(code) + ")");
    }
}

void SimPaths::flushFile(const fs::path& hostFile) const {
    // FlushFileBuffers needs a handle open for writing, which Windows refuses
    // the user where it may not write.
    if (!mayWrite(hostFile)) {
        throw denied("Impossible d'écrire sur le disque le fichier ", fromHost(hostFile));
    }
    const int fd = ::open(hostFile.c_str(), O_RDONLY | O_CLOEXEC);
    const int openError = errno;
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    const int syncError = errno;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!synced) {
        const int error = fd < 0 ? openError : syncError;
        // The codes CreateFileW and FlushFileBuffers give for the same causes.
        const int code = error == ENOENT || error == ENOTDIR ? 2 : error == EACCES ? 5 : 1117;
        throw std::runtime_error("Impossible d'écrire sur le disque le fichier " +
                                 fromHost(hostFile) + " (code " + std::to_string(code) + ")");
    }
}

} // namespace sim
