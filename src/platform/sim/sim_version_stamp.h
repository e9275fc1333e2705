#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The simulated machine's version resource of a program: the product version
// appended after the program's end (an executable ignores bytes past its
// end), so that one built program can stand for several builds of the
// manager, each of which reports its own version, whatever its copy is named.
namespace sim {

std::string withVersionStamp(const std::string& program, const std::string& productVersion);
// The version stamped at the end of the file; nothing when it carries none.
std::optional<std::string> readVersionStamp(const std::filesystem::path& file);

} // namespace sim
