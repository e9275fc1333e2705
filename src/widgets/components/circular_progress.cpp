/*
 * Draws a spinning arc from a single frame counter. The timer advances the counter and requests a
 * repaint, and paintEvent() derives both the rotation and the length of the arc from it; showing
 * and hiding the widget start and stop the timer.
 */
#include "circular_progress.h"

#include "accessibility.h"
#include "theme/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

// 90 frames of 16 ms make a turn of about 1.44 s.
constexpr int framesPerTurn = 90;
constexpr int frameMilliseconds = 16;

} // namespace

CircularProgress::CircularProgress(int diameter, QColor color, QWidget* parent)
    : QWidget(parent), diameter_(diameter),
      color_(color.isValid() ? color : theme::scheme().primary), frame_(framesPerTurn / 2) {
    installAccessibleInterfaces();
    setObjectName(QStringLiteral("circularProgress"));
    setAccessibleName(QStringLiteral("Chargement…"));
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TranslucentBackground);
    ticker_.setInterval(frameMilliseconds);
    connect(&ticker_, &QTimer::timeout, this, [this] {
        // Wraps after four turns, when the arc has rotated 4 x 540 = 2160 degrees, six full
        // circles, and breathed twice, so no jump shows.
        frame_ = (frame_ + 1) % (framesPerTurn * 4);
        update();
    });
}

void CircularProgress::setColor(QColor color) {
    color_ = color;
    update();
}

QSize CircularProgress::sizeHint() const {
    return QSize(diameter_, diameter_);
}

void CircularProgress::paintEvent(QPaintEvent*) {
    // Material's stroke is 4 at 48; small indicators keep it proportional.
    const double stroke = std::max(2.0, diameter_ / 12.0);
    // The pen straddles its path, so half a stroke of inset keeps the ring inside the widget.
    const QRectF ring = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    const double turn = static_cast<double>(frame_) / framesPerTurn;
    const double breath = (1 - std::cos(turn * M_PI)) / 2; // 0..1..0 every two turns
    const double sweep = 30 + 240 * breath;
    const double start = -turn * 360 * 1.5;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color_, stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt counts arcs in sixteenths of a degree, with negative values clockwise.
    painter.drawArc(ring, qRound(start * 16), qRound(-sweep * 16));
}

void CircularProgress::showEvent(QShowEvent* event) {
    ticker_.start();
    QWidget::showEvent(event);
}

void CircularProgress::hideEvent(QHideEvent* event) {
    ticker_.stop();
    QWidget::hideEvent(event);
}
