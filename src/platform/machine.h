#pragma once

#include <optional>
#include <string>

namespace platform {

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
};

} // namespace platform
