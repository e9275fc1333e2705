/*
 * Paints a checkable button as a sliding switch, reading the checked state that QAbstractButton
 * keeps and toggles.
 */
#include "config_form_switch.h"

#include "theme/theme.h"

#include <QPainter>

ConfigFormSwitch::ConfigFormSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void ConfigFormSwitch::paintEvent(QPaintEvent*) {
    const ColorScheme& scheme = theme::scheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is 2 px wide and centred on the edge, so an inset of 1 px keeps it inside the
    // widget.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(scheme.primary);
    } else {
        painter.setPen(QPen(scheme.outline, 2));
        painter.setBrush(scheme.surfaceContainerHighest);
    }
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);

    const qreal diameter = isChecked() ? 24 : 16;
    // In a 52 × 32 widget the handle's centre moves from x = 16 to 52 - 16 = 36.
    const qreal centreX = isChecked() ? width() - height() / 2.0 : height() / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? scheme.onPrimary : scheme.outline);
    painter.drawEllipse(QPointF(centreX, height() / 2.0), diameter / 2, diameter / 2);
}
