#pragma once

#include "../machine.h"
#include "sim_root.h"

namespace sim {

// The running manager as the simulated machine sees it: its executable path and
// product version come from the machine's settings, so tests can vary them,
// unless it runs from the simulated drives (see sim_version_stamp.h).
class SimMachine : public platform::Machine {
public:
    explicit SimMachine(SimRoot root);

    std::optional<std::string> environmentVariable(const std::string& name) const override;
    std::string executablePath() const override;
    std::optional<std::string> productVersion() const override;
    [[noreturn]] void exitProcess(int exitCode) override;
    platform::WindowsVersion windowsVersion() const override;
    void showInFolder(const std::string& windowsPath) override;

private:
    SimRoot root_;
    std::filesystem::path launchedFrom_;
    std::optional<std::string> stampedVersion_;
};

} // namespace sim
