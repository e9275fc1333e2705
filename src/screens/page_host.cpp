/*
 * Climbs from a widget through its parent windows to the outermost one.
 */
#include "page_host.h"

#include <QWidget>

PageHost* PageHost::of(QWidget* widget) {
    QWidget* window = widget->window();
    while (window->parentWidget()) {
        window = window->parentWidget()->window();
    }
    return dynamic_cast<PageHost*>(window);
}
