#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The folders of a PATH value (folders separated by ';', each possibly in
// double quotes), in order, each ending with a backslash. Empty and relative
// folders (".", "bin") are skipped: they would make the current folder part
// of the search.
std::vector<std::wstring> searchPathFolders(std::wstring_view pathVariable);

// The first of those folders that holds the file, joined to it.
std::optional<std::wstring>
findOnSearchPath(std::wstring_view pathVariable, std::wstring_view fileName,
                 const std::function<bool(const std::wstring&)>& isFile);

} // namespace platform
