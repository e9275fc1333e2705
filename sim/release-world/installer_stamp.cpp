/*
 * Appends a build's description to a program's bytes and finds it again from the end of the file.
 * Reading goes backwards: the footer of fixed size gives the length, and the length gives the
 * place of the JSON, so the program's own size need not be known. Writer and reader share the
 * marker and the digit count, so a change to either makes installers already stamped unreadable.
 */
#include "installer_stamp.h"

#include <cstring>
#include <fstream>

namespace sim {
namespace {

// The file ends with the build as JSON, its length on 8 digits, then this marker.
const std::string marker = "#talvora-objets100c-stamp";
constexpr std::size_t lengthDigits = 8;

} // namespace

const std::vector<InstallerBuild>& objetsMetiersBuilds() {
    static const std::vector<InstallerBuild> builds{
        {9, "Objets100c_902.exe", "Sage 100 Objets Metiers 9.02", "9.02"},
        {10, "Objets100c_1010.exe", "Sage 100 Objets Metiers 10.10", "10.10"},
        {11, "Objets100c_1100.exe", "Sage 100 Objets Metiers 11.00", "11.00"},
    };
    return builds;
}

std::string stampedInstaller(const std::string& program, const InstallerBuild& build) {
    const std::string description = nlohmann::json{
        {"sageMajor", build.sageMajor},
        {"fileName", build.fileName},
        {"displayName", build.displayName},
        {"displayVersion",
         build.displayVersion}}.dump();
    // A description of 112 bytes gives "00000112"; the padding keeps the footer at 33 bytes.
    std::string length = std::to_string(description.size());
    length.insert(0, lengthDigits - length.size(), '0');
    return program + description + length + marker;
}

std::optional<InstallerBuild> readInstallerStamp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    const auto size = static_cast<std::size_t>(in.tellg());
    const std::size_t footer = lengthDigits + marker.size();
    // For a file that cannot be opened the stream test comes first, so the size cast from tellg's
    // -1 is not used.
    if (!in || size < footer) {
        return std::nullopt;
    }
    std::string tail(footer, '\0');
    in.seekg(static_cast<std::streamoff>(size - footer));
    in.read(tail.data(), static_cast<std::streamsize>(footer));
    if (!in || tail.compare(lengthDigits, std::string::npos, marker) != 0) {
        return std::nullopt;
    }
    const std::size_t length = std::stoul(tail.substr(0, lengthDigits));
    if (length > size - footer) {
        return std::nullopt;
    }
    std::string description(length, '\0');
    // With a file of 1000 bytes and a length of 112, the footer starts at 967 and the JSON at 855.
    in.seekg(static_cast<std::streamoff>(size - footer - length));
    in.read(description.data(), static_cast<std::streamsize>(length));
    // With exceptions turned off, text that is not JSON gives a discarded value, treated below as
    // no stamp.
    const auto json = nlohmann::json::parse(description, nullptr, false);
    if (!in || json.is_discarded()) {
        return std::nullopt;
    }
    return InstallerBuild{json.at("sageMajor"), json.at("fileName"), json.at("displayName"),
                          json.at("displayVersion")};
}

} // namespace sim
