#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Security descriptors of files and folders, through their SDDL text.
namespace win32 {

// Gives the file or folder the DACL written in SDDL, protected from
// inheritance (SetNamedSecurityInfoW, which also hands a folder's inheritable
// entries down to what it holds). Returns 0 or the Windows error code.
unsigned long setProtectedDacl(const std::filesystem::path& path, std::string_view sddl);
// The owner and DACL of the file or folder as SDDL; nothing when they cannot
// be read.
std::optional<std::string> ownerAndDacl(const std::filesystem::path& path);
// Whether the process runs with its full administrator token.
bool processIsElevated();

} // namespace win32
