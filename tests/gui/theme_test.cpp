/*
 * Checks the theme as the running application shows it: the values the theme functions hand out,
 * the palette and style sheet set on qApp, and the pixels that icons and icon labels paint.
 * Nothing here applies the theme, so palette and sheet must be in place before the first slot
 * runs. A slot ending in _data fills a table, and Qt Test runs the slot of the same name once per
 * row. The icon tests judge alpha values and whole images, with no reference pictures stored.
 */
#include "support/gui_test_main.h"
#include "theme/icons.h"
#include "theme/theme.h"

#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>

namespace {

// How many pixels of the picture are not fully transparent.
int paintedPixels(const QPixmap& picture) {
    // A picture without an alpha channel becomes fully opaque here, so all its pixels count. The
    // count is in device pixels: a 32 by 32 icon at ratio 2 has 64 by 64 of them.
    const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    return count;
}

} // namespace

class TestTheme : public QObject {
    Q_OBJECT

private slots:
    void schemeComesFromTheSeed_data() {
        QTest::addColumn<QColor>("actual");
        QTest::addColumn<QColor>("expected");
        const ColorScheme& s = theme::scheme();
        QTest::newRow("primary") << s.primary << QColor(0x4A, 0x5D, 0x92);
        QTest::newRow("primaryContainer") << s.primaryContainer << QColor(0xDA, 0xE1, 0xFF);
        QTest::newRow("surface") << s.surface << QColor(0xFA, 0xF8, 0xFF);
        QTest::newRow("surfaceContainerLow") << s.surfaceContainerLow << QColor(0xF4, 0xF3, 0xFA);
        QTest::newRow("error") << s.error << QColor(0xBA, 0x1A, 0x1A);
    }

    void schemeComesFromTheSeed() {
        QFETCH(QColor, actual);
        QFETCH(QColor, expected);
        // name() gives #rrggbb, so alpha is ignored and a failure prints readable values.
        // Comparing QColor directly would also tell apart equal colours stored in different colour
        // models.
        QCOMPARE(actual.name(), expected.name());
    }

    void paletteAndStyleSheetUseTheScheme() {
        const ColorScheme& s = theme::scheme();
        QCOMPARE(qApp->palette().color(QPalette::Window), s.surface);
        QCOMPARE(qApp->palette().color(QPalette::Highlight), s.primary);
        const QString sheet = qApp->styleSheet();
        QVERIFY(sheet.contains(s.primary.name()));
        // Every token of the template was replaced.
        const QRegularExpression leftover(QStringLiteral("\\{[A-Za-z0-9]+\\}"));
        // A token such as {primary} matches, while a rule body with a colon or spaces between its
        // braces does not. The captured token becomes the failure message.
        QVERIFY2(!leftover.match(sheet).hasMatch(), qPrintable(leftover.match(sheet).captured()));
    }

    void typeScaleSizes_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<int>("weight");
        // The style travels as an int, which Qt Test can store without registering the enum, and
        // the test casts it back.
        QTest::newRow("headline small") << int(theme::TypeStyle::HeadlineSmall) << 24 << 400;
        QTest::newRow("title medium") << int(theme::TypeStyle::TitleMedium) << 16 << 500;
        QTest::newRow("body small") << int(theme::TypeStyle::BodySmall) << 12 << 400;
        QTest::newRow("label large") << int(theme::TypeStyle::LabelLarge) << 14 << 500;
    }

    void typeScaleSizes() {
        QFETCH(int, style);
        QFETCH(int, pixelSize);
        QFETCH(int, weight);
        const QFont font = theme::font(theme::TypeStyle(style));
        QCOMPARE(font.pixelSize(), pixelSize);
        QCOMPARE(int(font.weight()), weight);
    }

    void iconFontIsEmbedded() {
        const QString family = theme::iconFontFamily();
        QVERIFY(QFontDatabase::families().contains(family));
        // The ligature "lock" is one glyph one em wide, not four letters.
        QFont font(family);
        font.setPixelSize(24);
        // At a pixel size of 24 one em is 24 pixels, so the whole word must advance by exactly
        // that.
        QCOMPARE(QFontMetrics(font).horizontalAdvance(QStringLiteral("lock")), 24);
    }

    void iconsDrawTheirGlyph() {
        const QColor colour = theme::scheme().primary;
        const QPixmap lock = theme::icon(QStringLiteral("lock"), colour).pixmap(24, 24);
        const QPixmap person = theme::icon(QStringLiteral("person"), colour).pixmap(24, 24);
        QCOMPARE(lock.size(), QSize(24, 24));
        // More than 40 of the 576 pixels rules out an empty picture. The comparison with another
        // icon then rules out one placeholder drawn for both names.
        QVERIFY(paintedPixels(lock) > 40);
        QVERIFY(lock.toImage() != person.toImage());
        QCOMPARE(theme::icon(QStringLiteral("lock"), colour).name(), QStringLiteral("lock"));

        std::unique_ptr<QLabel> label(theme::iconLabel(QStringLiteral("settings"), colour, 32));
        QCOMPARE(label->size(), QSize(32, 32));
        QCOMPARE(label->objectName(), QStringLiteral("icon_settings"));
    }

    // An icon label draws its glyph when it paints, at the pixel ratio of the
    // screen it is on then: at 150 % or 200 % it is as sharp as the glyph
    // drawn for that ratio, not a picture made for another one and stretched.
    void iconLabelsDrawAtTheRatioOfTheirScreen_data() {
        QTest::addColumn<qreal>("ratio");
        // The 32 pixel label covers 32, 40, 48 and 64 device pixels at these ratios, all whole
        // numbers, so no rounding enters the size comparison.
        QTest::newRow("100 %") << 1.0;
        QTest::newRow("125 %") << 1.25;
        QTest::newRow("150 %") << 1.5;
        QTest::newRow("200 %") << 2.0;
    }

    void iconLabelsDrawAtTheRatioOfTheirScreen() {
        QFETCH(qreal, ratio);
        const QColor colour = theme::scheme().primary;
        std::unique_ptr<QLabel> label(theme::iconLabel(QStringLiteral("settings"), colour, 32));
        QImage drawn(QSize(32, 32) * ratio, QImage::Format_ARGB32_Premultiplied);
        // The image is allocated in device pixels; with the ratio set before painting, the label
        // still draws in its own 32 by 32 coordinates.
        drawn.setDevicePixelRatio(ratio);
        drawn.fill(Qt::transparent);
        // Empty flags replace the default ones, which would paint the window background behind the
        // glyph and spoil the comparison with a bare icon.
        label->render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());

        const QImage glyph = theme::icon(QStringLiteral("settings"), colour, 32)
                                 .pixmap(QSize(32, 32), ratio)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(drawn.size(), glyph.size());
        // The threshold grows with the area: 40 pixels at 100 %, 90 at 150 %, 160 at 200 %.
        // Without it two empty images would pass as equal.
        QVERIFY(paintedPixels(QPixmap::fromImage(drawn)) > 40 * ratio * ratio);
        QCOMPARE(drawn, glyph);
    }

    void disabledIconsAreFaded() {
        const QIcon icon = theme::icon(QStringLiteral("stop"), theme::scheme().onSurface);
        const QImage normal = icon.pixmap(24, 24).toImage();
        const QImage disabled = icon.pixmap(QSize(24, 24), QIcon::Disabled).toImage();
        // The highest alpha stands for the solid inside of the glyph, since smoothed edges are
        // partly transparent in both pictures. The disabled one must stay below 120 of 255, under
        // half strength.
        int strongest = 0;
        int strongestDisabled = 0;
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 24; ++x) {
                strongest = std::max(strongest, qAlpha(normal.pixel(x, y)));
                strongestDisabled = std::max(strongestDisabled, qAlpha(disabled.pixel(x, y)));
            }
        }
        QCOMPARE(strongest, 255);
        QVERIFY(strongestDisabled < 120);
    }
};

TALVORA_GUI_TEST_MAIN(TestTheme)
#include "theme_test.moc"
