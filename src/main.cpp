// Talvora Manager: the window of the Quorvel API's manager.
#include "my_app.h"
#include "platform/blocking_worker.h"
#include "platform/platform.h"
#include "screens/self_update_listener.h"
#include "services/release/trial_start.h"
#include "theme/app_icon.h"
#include "theme/theme.h"
#include "widgets/components/frame_wait.h"

#include <QApplication>
#include <QPointer>

namespace {

// A version started by an update tells the one that started it that its
// window is on screen; a previous version put back says why it runs again.
QCoro::Task<> confirmStartOnceDrawn(QPointer<QWidget> window) {
    co_await waitForFrame(window);
    if (window) {
        confirmStarted();
        co_await announceRollBack(window);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Talvora Manager"));
    QApplication::setApplicationVersion(QStringLiteral(TALVORA_PRODUCT_VERSION));
    platform::installDefault();
    theme::apply(app);
    QApplication::setWindowIcon(theme::appIcon());
    MyApp window;
    window.show();
    confirmStartOnceDrawn(&window);
    const int exitCode = QApplication::exec();
    // A save still being written when the window closed completes before the
    // machine's backends go.
    platform::blockingWorker().waitForDone();
    return exitCode;
}
