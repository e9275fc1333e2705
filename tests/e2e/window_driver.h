#pragma once

#include "support/settle.h"

#include <QApplication>
#include <QString>
#include <QWidget>
#include <functional>

class QLineEdit;
class QTreeWidget;

// What a person does with the window: clicks on what they see, types into
// fields, picks items of lists. Widgets are found by their object names.
namespace window_driver {

using test_support::settle;

// The visible widget of that type and object name, in any window.
template <typename T> T* visible(const QString& objectName) {
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* found = qobject_cast<T*>(widget);
            found && widget->objectName() == objectName && widget->isVisible()) {
            return found;
        }
    }
    return nullptr;
}

template <typename T> T* waitFor(const QString& objectName, int milliseconds = 120000) {
    T* found = nullptr;
    settle([&] { return (found = visible<T>(objectName)) != nullptr; }, milliseconds);
    return found;
}

// Scrolls the widget into view as a person would, then clicks its middle;
// false when nobody could click it (hidden or disabled).
bool click(QWidget* widget);
// Clicks into the field, selects what it holds and types over it.
bool typeInto(QLineEdit* field, const QString& text);
// Opens the folders of the Windows path one after the other in the file
// tree, by a click and the right arrow key, and clicks the file at its end.
bool pickInTree(QTreeWidget* tree, const QString& relativePath);

} // namespace window_driver
