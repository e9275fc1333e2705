#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <chrono>
#include <optional>

class QLabel;

enum class NotificationKind { Success, Failure, Warning }; // green, red, orange

// Shows the window's transient notification (bottom of the window of `from`,
// above every page and dialog). The newest replaces the one shown; it is
// dismissed after `duration` through platform::clock().
void showNotification(QWidget* from, const QString& text, NotificationKind kind,
                      std::chrono::milliseconds duration = std::chrono::seconds(4));

// The notification of one main window: a small frameless window of its own,
// kept over the bottom of the main window and above its dialogs, so that it
// outlives whatever page or dialog asked for it.
class NotificationHost : public QWidget {
    Q_OBJECT
public:
    // Installs the host of `mainWindow`, which owns it.
    explicit NotificationHost(QWidget* mainWindow);

    void notify(const QString& text, NotificationKind kind, std::chrono::milliseconds duration);
    void dismiss();

    QString currentText() const;
    std::optional<NotificationKind> currentKind() const;
    bool isShowing() const { return isVisible(); }

    // The host of the main window that `anyWidgetOfTheWindow` belongs to (through
    // the dialogs' parents); null when none was installed.
    static NotificationHost* of(QWidget* anyWidgetOfTheWindow);
    // The same, installing one on that main window when it has none.
    static NotificationHost* ensureFor(QWidget* anyWidgetOfTheWindow);

signals:
    // Each notification as it appears, also one that is gone before anyone looked.
    void notified(const QString& text, NotificationKind kind);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> dismissAfter(std::chrono::milliseconds duration, quint64 generation);
    void place();

    QWidget* mainWindow_;
    QLabel* text_;
    std::optional<NotificationKind> kind_;
    quint64 generation_ = 0;
};
