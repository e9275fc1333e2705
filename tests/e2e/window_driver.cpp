/*
 * Drives widgets with simulated mouse and keyboard events and answers false when a step did not
 * take effect. typeInto goes through click and so shares its checks and its scrolling, while
 * pickInTree clicks in the tree's viewport itself and needs a non-null tree.
 */
#include "window_driver.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QTreeWidget>

namespace window_driver {

bool click(QWidget* widget) {
    if (!widget || !widget->isVisible() || !widget->isEnabled()) {
        return false;
    }
    // What a person sees is laid out before their hand reaches it, and a
    // click on a window makes it the active one, as the window manager does.
    QCoreApplication::processEvents();
    QApplication::setActiveWindow(widget->window());
    // Goes on past the first scroll area: with nested ones, each has to bring the widget into its
    // own view.
    for (QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(parent)) {
            scroll->ensureWidgetVisible(widget);
        }
    }
    QTest::mouseClick(widget, Qt::LeftButton);
    return true;
}

bool typeInto(QLineEdit* field, const QString& text) {
    // A null field already stops at click, before its focus is read.
    if (!click(field) || !field->hasFocus()) {
        return false;
    }
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    return field->text() == text;
}

bool pickInTree(QTreeWidget* tree, const QString& relativePath) {
    QTreeWidgetItem* parent = tree->invisibleRootItem();
    // Leading or doubled backslashes give no empty names; an empty path gives no names at all and
    // returns true without a click.
    const QStringList names = relativePath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (int level = 0; level < names.size(); ++level) {
        QTreeWidgetItem* found = nullptr;
        for (int i = 0; i < parent->childCount() && !found; ++i) {
            if (parent->child(i)->text(0) == names[level]) {
                found = parent->child(i);
            }
        }
        if (!found) {
            return false;
        }
        // Scroll first: the rectangle read next is in viewport coordinates and moves with the
        // scrolling.
        tree->scrollToItem(found);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualItemRect(found).center());
        if (tree->currentItem() != found) {
            return false;
        }
        if (level + 1 < names.size()) {
            QTest::keyClick(tree, Qt::Key_Right);
            if (!found->isExpanded()) {
                return false;
            }
        }
        parent = found;
    }
    return true;
}

} // namespace window_driver
