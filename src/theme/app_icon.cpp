/*
 * Draws the application icon from the current colour scheme and the icon font, then gathers it at
 * several sizes in one QIcon.
 */
#include "app_icon.h"

#include "icons.h"
#include "theme.h"

#include <QPainter>
#include <QPainterPath>

namespace theme {

QImage appIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    // Corners of 22 %, as Material's app icons round them.
    const qreal corner = size * 0.22;
    tile.addRoundedRect(QRectF(0, 0, size, size), corner, corner);
    painter.fillPath(tile, scheme().primary);
    // At size 16 the glyph is 11 pixels and starts at 2, the integer half of the remaining 5.
    const int glyph = qRound(size * 0.68);
    const QRect glyphRect((size - glyph) / 2, (size - glyph) / 2, glyph, glyph);
    icon(QStringLiteral("dns"), scheme().onPrimary, glyph)
        .paint(&painter, glyphRect, Qt::AlignCenter);
    return image;
}

QIcon appIcon() {
    QIcon icon;
    // Each size is drawn afresh rather than scaled, so small icons keep clean edges.
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addPixmap(QPixmap::fromImage(appIconImage(size)));
    }
    return icon;
}

} // namespace theme
