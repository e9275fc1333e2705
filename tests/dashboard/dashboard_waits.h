#pragma once

#include "services/windows_service.h"

#include <functional>

// How the dashboard's suites wait: for a condition, on the event loop, and
// for the real service to start or stop on a clock that runs five times faster.
namespace dashboard_waits {

// Runs the event loop until the condition holds, at most that long in real time.
bool settle(const std::function<bool()>& condition, int milliseconds = 60000);
ServiceResult startServiceForReal();
ServiceResult stopServiceForReal();

} // namespace dashboard_waits
