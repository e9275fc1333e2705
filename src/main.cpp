// Talvora Manager: the window of the Quorvel API's manager.
#include "my_app.h"
#include "platform/platform.h"
#include "theme/theme.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Talvora Manager"));
    QApplication::setApplicationVersion(QStringLiteral(TALVORA_PRODUCT_VERSION));
    platform::installDefault();
    theme::apply(app);
    MyApp window;
    window.show();
    return QApplication::exec();
}
