// Grabs what an X display shows (the manager's window under Wine, on Xvfb),
// cut to the part that is not the display's empty black, into a PNG, and
// prints its width, its height and how many of its pixels differ from its
// most common colour (the window's background): a blank window has none.
// Usage: windows_screen_grab OUT.png   (DISPLAY names the display)
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: windows_screen_grab OUT.png\n");
        return 2;
    }
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
        QImage::Format_RGB32);
    QRect shown;
    for (int y = 0; y < screen.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
        for (int x = 0; x < screen.width(); ++x) {
            if (qRed(line[x]) | qGreen(line[x]) | qBlue(line[x])) {
                shown |= QRect(x, y, 1, 1);
            }
        }
    }
    if (shown.isEmpty()) {
        std::printf("0 0 0\n");
        return 1;
    }
    const QImage window = screen.copy(shown);
    QHash<QRgb, qsizetype> counts;
    for (int y = 0; y < window.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(window.constScanLine(y));
        for (int x = 0; x < window.width(); ++x) {
            ++counts[line[x]];
        }
    }
    qsizetype background = 0;
    for (const qsizetype count : counts) {
        background = std::max(background, count);
    }
    if (!window.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "windows_screen_grab: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%d %d %lld\n", window.width(), window.height(),
                static_cast<long long>(window.width() * qsizetype{window.height()} - background));
    return 0;
}
