#pragma once

#include <functional>

namespace test_support {

// Runs the event loop until the condition holds, at most that long in real
// time; answers whether it came to hold. The limit is only reached when a
// test fails, so it is generous.
bool settle(const std::function<bool()>& condition, int milliseconds = 120000);

} // namespace test_support
