/*
 * Collects Tab stops with a depth-first walk that puts a widget before its contents, and its
 * layout's items before its other children. followReadingOrder() then chains the result pair by
 * pair.
 */
#include "reading_order.h"

#include <QLayout>
#include <QSet>
#include <QWidget>

namespace {

// Strong focus includes the Tab bit and passes, click focus alone does not. A widget with a focus
// proxy hands its focus on, so it is no stop itself.
bool isTabStop(const QWidget* widget) {
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy();
}

class Walk {
public:
    void visit(QWidget* widget) {
        // Widgets in a layout are also among their parent's children, so they are met twice; the
        // first meeting, in layout order, counts.
        if (seen_.contains(widget)) {
            return;
        }
        seen_.insert(widget);
        if (isTabStop(widget)) {
            stops_.append(widget);
        }
        if (QLayout* layout = widget->layout()) {
            visit(layout);
        }
        // A dialog or a popup among the children has a Tab chain of its own.
        for (QObject* child : widget->children()) {
            if (child->isWidgetType() && !static_cast<QWidget*>(child)->isWindow()) {
                visit(static_cast<QWidget*>(child));
            }
        }
    }

    QList<QWidget*> stops() const { return stops_; }

private:
    void visit(QLayout* layout) {
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            if (QWidget* widget = item->widget()) {
                visit(widget);
            } else if (QLayout* inner = item->layout()) {
                visit(inner);
            }
        }
    }

    QSet<QWidget*> seen_;
    QList<QWidget*> stops_;
};

} // namespace

QList<QWidget*> tabStopsInReadingOrder(QWidget* root) {
    Walk walk;
    walk.visit(root);
    return walk.stops();
}

void followReadingOrder(QWidget* root) {
    const QList<QWidget*> stops = tabStopsInReadingOrder(root);
    // Starts at the second stop, so an empty or single-entry list changes nothing.
    for (qsizetype i = 1; i < stops.size(); ++i) {
        QWidget::setTabOrder(stops[i - 1], stops[i]);
    }
}
