/*
 * Swaps a button's icon for a spinner and back, using the presence of the child named
 * "iconProgress" as the only state, so repeated calls with the same busy value add nothing.
 */
#include "busy_icon.h"

#include "widgets/components/circular_progress.h"

#include <QHBoxLayout>
#include <QPushButton>

void setIconOrProgress(QPushButton* button, const QIcon& icon, bool busy, QColor indicatorColor) {
    auto* indicator = button->findChild<CircularProgress*>(QStringLiteral("iconProgress"));
    button->setIcon(busy ? QIcon() : icon);
    if (busy && !indicator) {
        auto* layout = new QHBoxLayout(button);
        layout->setContentsMargins(16, 0, 0, 0);
        indicator = new CircularProgress(18, indicatorColor, button);
        indicator->setObjectName(QStringLiteral("iconProgress"));
        layout->addWidget(indicator, 0, Qt::AlignLeft | Qt::AlignVCenter);
        layout->addStretch(1);
    } else if (!busy && indicator) {
        // Deleting a layout leaves its widgets alive, hence the second delete.
        delete button->layout();
        delete indicator;
    }
}
