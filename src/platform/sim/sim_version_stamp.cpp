/*
 * Appends a version to a program's bytes and reads it back from the end of the file, without
 * looking at the program itself. The fixed-size footer of length and marker is read first, and
 * says how far back the version starts.
 */
#include "sim_version_stamp.h"

#include <fstream>

namespace sim {
namespace {

// The file ends with the version, its length on 4 digits, then this marker.
const std::string marker = "#talvora-product-version";
constexpr std::size_t lengthDigits = 4;
// The reader refuses a greater length, so a longer version would not be read back.
constexpr std::size_t longestVersion = 256;

} // namespace

std::string withVersionStamp(const std::string& program, const std::string& productVersion) {
    std::string length = std::to_string(productVersion.size());
    // "1.2.3" has 5 characters, giving "0005".
    length.insert(0, lengthDigits - length.size(), '0');
    return program + productVersion + length + marker;
}

std::optional<std::string> readVersionStamp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    const std::streamoff end = in.tellg();
    const std::size_t footer = lengthDigits + marker.size();
    if (!in || end < std::streamoff(footer)) {
        return std::nullopt;
    }
    const auto size = std::size_t(end);
    std::string tail(footer, '\0');
    in.seekg(std::streamoff(size - footer));
    in.read(tail.data(), std::streamsize(footer));
    // The marker starts with '#', so a non-digit found before index 4 lies in the length; past
    // this test std::stoul gets digits only.
    if (!in || tail.compare(lengthDigits, std::string::npos, marker) != 0 ||
        tail.find_first_not_of("0123456789") < lengthDigits) {
        return std::nullopt;
    }
    const std::size_t length = std::stoul(tail.substr(0, lengthDigits));
    // The version must fit in what precedes the footer, or the seek offset below would wrap
    // around.
    if (length > longestVersion || length > size - footer) {
        return std::nullopt;
    }
    std::string version(length, '\0');
    in.seekg(std::streamoff(size - footer - length));
    in.read(version.data(), std::streamsize(length));
    if (!in) {
        return std::nullopt;
    }
    return version;
}

} // namespace sim
