// The reference for start-up and resident memory: the smallest Qt Widgets
// window, one label, built with the manager's flags.
#include "first_frame.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QLabel label(QStringLiteral("Talvora"));
    const FirstFrame frame([] { return true; }, FirstFrame::stayWanted(argc, argv));
    label.show();
    return QApplication::exec();
}
