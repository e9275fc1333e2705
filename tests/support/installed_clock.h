#pragma once

#include "platform/clock.h"

#include <memory>
#include <utility>

namespace test_support {

// Installs a clock of the given type, made from the given arguments, for the
// life of the object, then puts the previous one back.
template <typename ClockType> class InstalledClock {
public:
    template <typename... Arguments> explicit InstalledClock(Arguments&&... arguments) {
        auto clock = std::make_unique<ClockType>(std::forward<Arguments>(arguments)...);
        clock_ = clock.get();
        previous_ = platform::installClock(std::move(clock));
    }
    ~InstalledClock() { platform::installClock(std::move(previous_)); }
    InstalledClock(const InstalledClock&) = delete;
    InstalledClock& operator=(const InstalledClock&) = delete;

    ClockType& operator*() { return *clock_; }
    ClockType* operator->() { return clock_; }

private:
    ClockType* clock_;
    std::unique_ptr<platform::Clock> previous_;
};

} // namespace test_support
