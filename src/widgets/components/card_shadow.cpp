#include "card_shadow.h"

#include "theme/theme.h"

#include <QPainter>

namespace {

// How far the shadow falls below the card, and its layers from the widest:
// how far each grows beyond the card and its share of the shadow colour.
// Their overlap darkens towards the card's edge as a blur of 4 pixels would.
constexpr int drop = 1;
struct Layer {
    int grown;
    qreal opacity;
};
constexpr Layer layers[] = {{3, 0.02}, {2, 0.05}, {1, 0.23}};
constexpr int spread = layers[0].grown;

} // namespace

CardShadow::CardShadow(qreal cornerRadius, QObject* parent)
    : QGraphicsEffect(parent), cornerRadius_(cornerRadius) {}

QRectF CardShadow::boundingRectFor(const QRectF& rect) const {
    return rect.adjusted(-spread, -spread + drop, spread, spread + drop);
}

void CardShadow::draw(QPainter* painter) {
    const QRectF card = sourceBoundingRect(Qt::LogicalCoordinates);
    const QColor shadow = theme::shadow();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    for (const Layer& layer : layers) {
        QColor colour = shadow;
        colour.setAlphaF(static_cast<float>(shadow.alphaF() * layer.opacity));
        painter->setBrush(colour);
        painter->drawRoundedRect(
            card.adjusted(-layer.grown, -layer.grown + drop, layer.grown, layer.grown + drop),
            cornerRadius_ + layer.grown, cornerRadius_ + layer.grown);
    }
    painter->restore();
    drawSource(painter);
}
