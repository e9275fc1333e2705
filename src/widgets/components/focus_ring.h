#pragma once

#include <QObject>
#include <QPointer>

class QApplication;
class QWidget;

// Material's focus indicator: a ring over the button, switch or icon button
// that Tab (or a shortcut) has just focused, so that whoever works from the
// keyboard sees where they are. A click focuses without a ring, as Windows
// and Material both do; so does the focus that moves on by itself when the
// focused control goes away after a click.
class FocusRing : public QObject {
    Q_OBJECT
public:
    // Watches the whole application's focus; the ring lives as long as `app`.
    static void install(QApplication& app);

    // The control that shows the ring now; null when none does.
    static QWidget* ringedControl();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FocusRing(QObject* parent);
    void ring(QWidget* control);
    void unring(QWidget* control);

    QPointer<QWidget> ring_;
    // Whether the user's last input was a key rather than a click.
    bool keyboardLast_ = false;
};
