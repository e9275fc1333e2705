#pragma once

#include <QGraphicsEffect>

// The soft shadow under an elevated card (Material elevation 1), painted as
// a few translucent rounded rectangles behind the card. A blurred drop
// shadow renders the card into a pixmap and blurs it at every repaint of
// anything inside it, which made each frame of the dashboard cost ten times
// as much; this one draws the card directly.
class CardShadow : public QGraphicsEffect {
    Q_OBJECT
public:
    CardShadow(qreal cornerRadius, QObject* parent = nullptr);

    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    qreal cornerRadius_;
};
