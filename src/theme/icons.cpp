/*
 * Turns icon names into QIcons and labels by drawing them as text in a ligature font. The font is
 * registered on first use, and an engine behind each QIcon paints the glyph on demand. IconLabel
 * holds such an icon and paints it through the same engine, so both share the sizing and the
 * disabled look.
 */
#include "icons.h"

#include "theme.h"
#include "widgets/components/accessibility.h"

#include <QFontDatabase>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>

namespace theme {

namespace {

// Draws one ligature of the icon font at whatever size and scale is asked,
// so icons stay sharp on high-density screens.
class GlyphIconEngine : public QIconEngine {
public:
    GlyphIconEngine(QString name, QColor color, int pixelSize)
        : name_(std::move(name)), color_(color), pixelSize_(pixelSize) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QFont glyphFont(iconFontFamily());
        // The shorter side sets the size, so the glyph fits a rectangle that is not square.
        glyphFont.setPixelSize(qMin(rect.width(), rect.height()));
        painter->save();
        painter->setFont(glyphFont);
        painter->setPen(mode == QIcon::Disabled ? withOpacity(color_, 0.38) : color_);
        // The text drawn is the icon's name, such as "dns"; the font's ligature replaces the
        // letters with one glyph.
        painter->drawText(rect, Qt::AlignCenter, name_);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return picture(size, size, 1.0, mode, state);
    }

    // Before Qt 6.8 the size that QIcon asks for is in device pixels already;
    // since, it is in device-independent pixels.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
        // A size of 48 at scale 2 gives 48 pixels and a logical side of 24.
        return picture(size, size / scale, scale, mode, state);
#else
        // A size of 24 at scale 2 gives 48 pixels and a logical side of 24.
        return picture(size * scale, size, scale, mode, state);
#endif
    }

    // A glyph can be drawn at any size, so the request is granted in full and not capped at
    // pixelSize_.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        return size;
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {QSize(pixelSize_, pixelSize_)};
    }

    QString iconName() override {
        return name_;
    }
    QIconEngine* clone() const override {
        return new GlyphIconEngine(*this);
    }

private:
    QPixmap picture(QSize pixels, QSize logical, qreal scale, QIcon::Mode mode,
                    QIcon::State state) {
        QPixmap result(pixels);
        // Set before the painter is opened, so that painting uses logical coordinates: a 24 by 24
        // rectangle then fills 48 by 48 pixels at scale 2.
        result.setDevicePixelRatio(scale);
        result.fill(Qt::transparent);
        QPainter painter(&result);
        painter.setRenderHint(QPainter::TextAntialiasing);
        paint(&painter, QRect(QPoint(0, 0), logical), mode, state);
        return result;
    }

    QString name_;
    QColor color_;
    int pixelSize_;
};

} // namespace

QString iconFontFamily() {
    // The static makes registration happen once. If it fails, the family list is empty and the
    // font's usual name is tried among the system fonts.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral(":/talvora/fonts/MaterialIcons-Regular.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QStringLiteral("Material Icons") : families.first();
    }();
    return family;
}

QIcon icon(const QString& name, QColor color, int pixelSize) {
    // The QIcon takes ownership of the engine.
    return QIcon(new GlyphIconEngine(name, color, pixelSize));
}

IconLabel::IconLabel(const QString& name, QColor color, int pixelSize, QWidget* parent)
    : QLabel(parent) {
    installAccessibleInterfaces();
    // Must precede setIcon, which takes the icon's size from width().
    setFixedSize(pixelSize, pixelSize);
    setIcon(name, color);
}

void IconLabel::setIcon(const QString& name, QColor color) {
    name_ = name;
    color_ = color;
    icon_ = icon(name, color, width());
    update();
}

// Replaces QLabel's own painting, so a text or pixmap set on the label would not show.
void IconLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    icon_.paint(&painter, rect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

IconLabel* iconLabel(const QString& name, QColor color, int pixelSize, QWidget* parent) {
    auto* label = new IconLabel(name, color, pixelSize, parent);
    // Gives names such as "icon_dns" for finding the label. A later setIcon does not change this
    // name.
    label->setObjectName(QStringLiteral("icon_") + name);
    return label;
}

} // namespace theme
