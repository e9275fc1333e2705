#pragma once

#include "platform/platform.h"
#include "platform/sim/sim_backends.h"
#include "platform/sim/sim_machine.h"

#include <optional>
#include <stdexcept>

namespace test_support {

// The simulated machine of `root`, installed for the life of the object, on
// which ending the process is recorded instead of done: the test process must
// live on. The call still never returns: it raises, so the work that asked for
// the end stops there, as it would with the process.
class ExitRecordingMachineInstalled {
public:
    explicit ExitRecordingMachineInstalled(const sim::SimRoot& root) {
        platform::Backends backends = sim::makeBackends(root);
        backends.machine = std::make_unique<Machine>(root, exitCode_);
        previous_ = platform::install(std::move(backends));
    }
    ~ExitRecordingMachineInstalled() { platform::install(std::move(previous_)); }
    ExitRecordingMachineInstalled(const ExitRecordingMachineInstalled&) = delete;
    ExitRecordingMachineInstalled& operator=(const ExitRecordingMachineInstalled&) = delete;

    // The code the process was asked to end with, if it was.
    std::optional<int> exitCode() const { return exitCode_; }

private:
    class Machine : public sim::SimMachine {
    public:
        Machine(sim::SimRoot root, std::optional<int>& exitCode)
            : SimMachine(std::move(root)), exitCode_(exitCode) {}
        [[noreturn]] void exitProcess(int exitCode) override {
            exitCode_ = exitCode;
            throw std::runtime_error("fin du processus");
        }

    private:
        std::optional<int>& exitCode_;
    };

    std::optional<int> exitCode_;
    platform::Backends previous_;
};

} // namespace test_support
