#include "settle.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace test_support {

// Tests the condition before the time limit, so one that already holds succeeds without turning
// the event loop.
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

} // namespace test_support
