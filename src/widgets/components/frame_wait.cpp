#include "frame_wait.h"

#include <QCoroSignal>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// Signals once: right after the window it watches has drawn its next frame
// (or when that window hides or goes away), or, when told so, once the
// events pending now have been handled.
class FrameWatcher : public QObject {
    Q_OBJECT
public:
    void watch(QWidget* window) {
        window_ = window;
        window->installEventFilter(this);
        connect(window, &QObject::destroyed, this, &FrameWatcher::finish);
    }

    void finishAfterPendingEvents() { QTimer::singleShot(0, this, &FrameWatcher::finish); }

signals:
    void framed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ &&
            (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Hide)) {
            // The window draws all that changed while it handles this event,
            // after this filter: report once that is done.
            finishAfterPendingEvents();
        }
        return false;
    }

private:
    void finish() {
        if (!finished_) {
            finished_ = true;
            emit framed();
        }
    }

    QPointer<QWidget> window_;
    bool finished_ = false;
};

bool isExposed(QWidget* window) {
    const QWindow* handle = window->windowHandle();
    return window->isVisible() && handle && handle->isExposed();
}

} // namespace

QCoro::Task<> waitForFrame(QWidget* widget) {
    QWidget* window = widget->window();
    FrameWatcher watcher;
    if (isExposed(window)) {
        watcher.watch(window);
        // A pixel is enough to have a frame drawn: what changed is drawn in
        // it, and the rest of the window is not drawn again.
        window->update(QRect(0, 0, 1, 1));
    } else {
        watcher.finishAfterPendingEvents();
    }
    co_await qCoro(&watcher, &FrameWatcher::framed);
}

#include "frame_wait.moc"
