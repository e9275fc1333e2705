#pragma once

#include "services/windows_service.h"
#include "support/settle.h"

#include <functional>

// How the dashboard's suites wait: for a condition, on the event loop, and
// for the real service to start or stop on a clock that runs five times faster.
namespace dashboard_waits {

using test_support::settle;
ServiceResult startServiceForReal();
ServiceResult stopServiceForReal();

} // namespace dashboard_waits
