/*
 * Describes the application's own controls to Qt's accessibility layer.
 * installAccessibleInterfaces() registers sharedControlInterface(), which Qt calls with a class
 * name and an object; it answers with a matching interface, or null to let Qt look further.
 */
#include "accessibility.h"

#include "circular_progress.h"
#include "log_view.h"
#include "log_view_accessible.h"
#include "notifications.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace {

class ProgressInterface : public QAccessibleWidget {
public:
    explicit ProgressInterface(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::ProgressBar) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // The indicator spins without a value, so it always reports itself as busy.
        state.busy = true;
        return state;
    }
};

class GraphicInterface : public QAccessibleWidget {
public:
    explicit GraphicInterface(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}
};

// Named by the text it shows, which changes with each notification.
class AlertInterface : public QAccessibleWidget {
public:
    explicit AlertInterface(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::AlertMessage) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            // The cast holds because the factory creates this interface for NotificationHost only.
            return static_cast<const NotificationHost*>(object())->currentText();
        }
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* sharedControlInterface(const QString& className, QObject* object) {
    // Qt can ask about objects that are not widgets; this check makes the cast below valid.
    if (!object || !object->isWidgetType()) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("CircularProgress")) {
        return new ProgressInterface(widget);
    }
    // The meta-object's class name includes the namespace.
    if (className == QLatin1String("theme::IconLabel")) {
        return new GraphicInterface(widget);
    }
    if (className == QLatin1String("NotificationHost")) {
        return new AlertInterface(widget);
    }
    if (className == QLatin1String("LogView")) {
        return logViewAccessibleInterface(static_cast<LogView*>(widget));
    }
    return nullptr;
}

} // namespace

void installAccessibleInterfaces() {
    // The initialiser runs at the first call only, so every control's constructor may call this
    // function.
    static const bool installed = [] {
        QAccessible::installFactory(sharedControlInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

void setIconControlText(QWidget* control, const QString& text) {
    control->setToolTip(text);
    control->setAccessibleName(text);
}
