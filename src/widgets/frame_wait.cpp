#include "frame_wait.h"

#include <QCoroSignal>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// Signals once: right after the next paint of the window it watches has
// been handled (or when that window hides or goes away), or, when told so,
// once the events pending now have been handled.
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
            (event->type() == QEvent::Paint || event->type() == QEvent::Hide)) {
            // The paint itself runs after this filter: report once it is done.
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
        window->update();
    } else {
        watcher.finishAfterPendingEvents();
    }
    co_await qCoro(&watcher, &FrameWatcher::framed);
}

#include "frame_wait.moc"
