/*
 * Declares the Windows implementation of the machine interface; it has no data members, so each
 * call asks the system afresh and nothing is cached between calls.
 */
#pragma once

#include "../machine.h"

namespace win32 {

class Win32Machine : public platform::Machine {
public:
    std::optional<std::string> environmentVariable(const std::string& name) const override;
    std::string executablePath() const override;
    std::optional<std::string> productVersion() const override;
    [[noreturn]] void exitProcess(int exitCode) override;
    platform::WindowsVersion windowsVersion() const override;
    void showInFolder(const std::string& windowsPath) override;
};

} // namespace win32
