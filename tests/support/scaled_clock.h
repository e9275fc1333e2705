#pragma once

#include "platform/clock.h"

// For suites with real service processes: every wait lasts a fifth of what the
// code asks, so a poll still lets the processes move on, and a minute of
// polling takes twelve seconds at most.
class ScaledClock : public platform::Clock {
public:
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override;
};
