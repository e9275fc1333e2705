// The manager started as its own main() starts it, until the sign-in screen
// has painted its first frame.
#include "first_frame.h"
#include "my_app.h"
#include "platform/platform.h"
#include "screens/login_screen.h"
#include "theme/theme.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Talvora Manager"));
    platform::installDefault();
    theme::apply(application);
    MyApp window;
    const FirstFrame frame(
        [&window] { return qobject_cast<LoginScreen*>(window.rootScreen()) != nullptr; },
        FirstFrame::stayWanted(argc, argv));
    window.show();
    return QApplication::exec();
}
