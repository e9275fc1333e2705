#include "dashboard_waits.h"

#include "support/installed_clock.h"
#include "support/run_task.h"
#include "support/scaled_clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace dashboard_waits {

bool settle(const std::function<bool()>& condition, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

ServiceResult startServiceForReal() {
    test_support::InstalledClock<ScaledClock> clock;
    return test_support::runTask(WindowsServiceManager::startService(), std::chrono::seconds(60));
}

ServiceResult stopServiceForReal() {
    test_support::InstalledClock<ScaledClock> clock;
    return test_support::runTask(WindowsServiceManager::stopService(), std::chrono::seconds(60));
}

} // namespace dashboard_waits
