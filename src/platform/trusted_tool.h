#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Where a tool that the manager runs with its own rights (elevated, with the
// SQL password in its environment) may come from. Paths are Windows path text
// in UTF-8.
namespace platform {

struct TrustedTool {
    // The file to start.
    std::optional<std::string> path;
    // When there is none although the file was found: in French, which
    // file and why it was refused.
    std::string refusal;
};

// The file in the first folder that SQL Server's setup recorded (in the
// machine's registry, which only administrators may change), else in the
// first folder of the PATH (absolute folders, in order, each ending with a
// backslash) that a standard user may not change: its owner and its DACL, and
// those of the file, leave changes to SYSTEM, Administrators and
// TrustedInstaller (security_descriptor.h). A file in a folder that fails
// this is passed over. `descriptorOf` gives an entry's owner and DACL as SDDL.
TrustedTool
findTrustedTool(const std::string& fileName, const std::vector<std::string>& recordedFolders,
                const std::vector<std::string>& searchedFolders,
                const std::function<bool(const std::string&)>& isFile,
                const std::function<std::optional<std::string>(const std::string&)>& descriptorOf);

} // namespace platform
