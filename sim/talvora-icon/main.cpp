// Writes the manager's icon into the .ico file that the Windows program
// carries as its resource: talvora-icon FILE.
#include "ico_file.h"
#include "theme/app_icon.h"

#include <QFile>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: talvora-icon FICHIER.ico\n");
        return 2;
    }
    QList<QImage> images;
    for (const int size : {16, 24, 32, 48, 64, 256}) {
        images.append(theme::appIconImage(size));
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(icoFile(images)) < 0) {
        std::fprintf(stderr, "talvora-icon: %s\n", qPrintable(file.errorString()));
        return 1;
    }
    return 0;
}
