#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The first folder of a PATH value (folders separated by ';', each possibly
// in double quotes) that holds the file, joined to it with a backslash. Empty
// and relative folders (".", "bin") are skipped: they would make the current
// folder part of the search.
std::optional<std::wstring>
findOnSearchPath(std::wstring_view pathVariable, std::wstring_view fileName,
                 const std::function<bool(const std::wstring&)>& isFile);

} // namespace platform
