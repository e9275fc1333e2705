#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The running Windows as it names itself: "Windows 11 Pro", "23H2" (empty on
// releases before 20H2), and the version 10.0.22631 with its update revision.
struct WindowsVersion {
    std::string productName;
    std::string displayVersion;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
    std::uint32_t revision = 0;
};

class Machine {
public:
    virtual ~Machine() = default;

    virtual std::optional<std::string> environmentVariable(const std::string& name) const = 0;
    // Full Windows path of the running executable.
    virtual std::string executablePath() const = 0;
    // The product version of the running executable's version resource; nothing
    // when the resource has none. Raises std::runtime_error when it cannot be read.
    virtual std::optional<std::string> productVersion() const = 0;
    [[noreturn]] virtual void exitProcess(int exitCode) = 0;
    // Raises std::runtime_error with a French message when it cannot be read.
    virtual WindowsVersion windowsVersion() const = 0;
    // Opens a window of the file manager on the file's folder, with the file
    // selected. Raises std::runtime_error with a French message.
    virtual void showInFolder(const std::string& windowsPath) = 0;
};

} // namespace platform
