#pragma once

#include "../machine.h"
#include "sim_root.h"

namespace sim {

// The running manager as the simulated machine sees it: its executable path and
// product version come from the machine's settings, so tests can vary them.
class SimMachine : public platform::Machine {
public:
    explicit SimMachine(SimRoot root) : root_(std::move(root)) {}

    std::optional<std::string> environmentVariable(const std::string& name) const override;
    std::string executablePath() const override;
    std::optional<std::string> productVersion() const override;
    [[noreturn]] void exitProcess(int exitCode) override;

private:
    SimRoot root_;
};

} // namespace sim
