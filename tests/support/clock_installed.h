#pragma once

#include "platform/clock.h"

#include <memory>

namespace test_support {

// Installs a clock for the life of the object, then puts the previous one back.
class ClockInstalled {
public:
    explicit ClockInstalled(std::unique_ptr<platform::Clock> clock)
        : previous_(platform::installClock(std::move(clock))) {}
    ~ClockInstalled() { platform::installClock(std::move(previous_)); }
    ClockInstalled(const ClockInstalled&) = delete;
    ClockInstalled& operator=(const ClockInstalled&) = delete;

private:
    std::unique_ptr<platform::Clock> previous_;
};

} // namespace test_support
