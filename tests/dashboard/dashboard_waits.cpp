/*
 * Each function starts or stops the real service and blocks until its task gives a result, with a
 * scaled clock installed for the call and a limit of 60 seconds.
 */
#include "dashboard_waits.h"

#include "support/installed_clock.h"
#include "support/run_task.h"
#include "support/scaled_clock.h"

namespace dashboard_waits {

ServiceResult startServiceForReal() {
    test_support::InstalledClock<ScaledClock> clock;
    return test_support::runTask(WindowsServiceManager::startService(), std::chrono::seconds(60));
}

ServiceResult stopServiceForReal() {
    test_support::InstalledClock<ScaledClock> clock;
    return test_support::runTask(WindowsServiceManager::stopService(), std::chrono::seconds(60));
}

} // namespace dashboard_waits
