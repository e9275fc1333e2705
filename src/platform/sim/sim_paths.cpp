#include "sim_paths.h"

#include <cctype>
#include <stdexcept>

namespace fs = std::filesystem;

namespace sim {

fs::path SimPaths::toHost(const std::string& windowsPath) const {
    const bool hasDrive = windowsPath.size() >= 2 && std::isalpha(static_cast<unsigned char>(windowsPath[0]))
                          && windowsPath[1] == ':';
    if (!hasDrive) {
        throw std::invalid_argument("Chemin Windows non pris en charge: " + windowsPath);
    }
    const char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(windowsPath[0])));
    fs::path host = root_.drivesFolder() / std::string(1, drive);
    std::string component;
    int depth = 0; // ".." never climbs above the drive's root, as on Windows
    auto flush = [&] {
        if (component == "..") {
            if (depth > 0) {
                host = host.parent_path();
                --depth;
            }
        } else if (!component.empty() && component != ".") {
            host /= component;
            ++depth;
        }
        component.clear();
    };
    for (std::size_t i = 2; i < windowsPath.size(); ++i) {
        const char c = windowsPath[i];
        if (c == '\\' || c == '/') {
            flush();
        } else {
            component += c;
        }
    }
    flush();
    return host;
}

std::string SimPaths::fromHost(const fs::path& hostPath) const {
    const fs::path relative = fs::weakly_canonical(hostPath).lexically_relative(
        fs::weakly_canonical(root_.drivesFolder()));
    if (relative.empty() || *relative.begin() == "..") {
        return {};
    }
    auto part = relative.begin();
    std::string text(1, static_cast<char>(std::toupper(static_cast<unsigned char>(part->string()[0]))));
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

void SimPaths::writeFileAtomically(const fs::path& hostFile, const std::string& content) const {
    std::error_code ec;
    const auto previous = fs::status(hostFile, ec);
    sim::writeFileAtomically(hostFile, content);
    if (fs::exists(previous)) {
        fs::permissions(hostFile, previous.permissions(), ec);
    }
}

} // namespace sim
