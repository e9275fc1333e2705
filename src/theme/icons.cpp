/*
 * Turns ligature names into icons by drawing them as text in an icon font, so a glyph is rendered
 * at each size that is asked for. icon() wraps a GlyphIconEngine in a QIcon, and iconLabel() asks
 * such an icon for a pixmap to show. Both routes end in paint(), which takes its font from
 * iconFontFamily(), and the first call of that function registers the embedded font.
 */
#include "icons.h"

#include "theme.h"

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
        // The shorter side sets the glyph size, so a 40 by 24 rectangle gets a 24 pixel glyph
        // centred in it.
        glyphFont.setPixelSize(qMin(rect.width(), rect.height()));
        painter->save();
        painter->setFont(glyphFont);
        painter->setPen(mode == QIcon::Disabled ? withOpacity(color_, 0.38) : color_);
        painter->drawText(rect, Qt::AlignCenter, name_);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        // The buffer is counted in device pixels and the drawing in logical ones: 24 by 24 at
        // scale 2 allocates 48 by 48, while paint() still gets a 24 by 24 rectangle.
        QPixmap picture(size * scale);
        picture.setDevicePixelRatio(scale);
        // A new pixmap holds undefined pixels, so it has to be cleared before the glyph is drawn.
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::TextAntialiasing);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return picture;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        // The nominal size is only reported here; painting follows the size requested.
        return {QSize(pixelSize_, pixelSize_)};
    }

    QString iconName() override { return name_; }
    QIconEngine* clone() const override { return new GlyphIconEngine(*this); }

private:
    QString name_;
    QColor color_;
    int pixelSize_;
};

} // namespace

QString iconFontFamily() {
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral(":/talvora/fonts/MaterialIcons-Regular.ttf"));
        // A failed load gives id -1 and an empty family list, which leads to the fallback name, a
        // font that may be installed on the system.
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QStringLiteral("Material Icons") : families.first();
    }();
    return family;
}

QIcon icon(const QString& name, QColor color, int pixelSize) {
    // QIcon takes ownership of the engine.
    return QIcon(new GlyphIconEngine(name, color, pixelSize));
}

QLabel* iconLabel(const QString& name, QColor color, int pixelSize, QWidget* parent) {
    auto* label = new QLabel(parent);
    const qreal scale = label->devicePixelRatioF();
    label->setPixmap(icon(name, color, pixelSize).pixmap(QSize(pixelSize, pixelSize), scale));
    label->setFixedSize(pixelSize, pixelSize);
    label->setObjectName(QStringLiteral("icon_") + name);
    return label;
}

} // namespace theme
