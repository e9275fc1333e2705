/*
 * Checks when a coroutine that awaits waitForFrame goes on: after a paint of an exposed window,
 * after the pending events of a window that is not shown, and also when the window is deleted
 * meanwhile. Two small coroutines do the waiting and then copy a paint count or a flag into a
 * local of the test, which runTask drives and the test compares afterwards.
 */
#include "support/gui_test_main.h"
#include "support/run_task.h"
#include "widgets/components/frame_wait.h"

#include <QEvent>

using test_support::runTask;

namespace {

// Counts the paints of one widget.
class PaintCounter : public QObject {
public:
    // Counts from here on; paints that came before the filter was installed are not included.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        // False passes the event on, so the widget is still painted while it is counted.
        return false;
    }
};

QCoro::Task<> recordPaintsAfterFrame(QWidget* widget, const PaintCounter* counter, int* seen) {
    co_await waitForFrame(widget);
    *seen = counter->paints;
}

QCoro::Task<> recordAfterFrame(QWidget* widget, const bool* flag, bool* seen) {
    co_await waitForFrame(widget);
    *seen = *flag;
}

} // namespace

class TestFrameWait : public QObject {
    Q_OBJECT

private slots:
    void resumesAfterTheNextPaintOfAnExposedWindow() {
        QWidget window;
        auto* child = new QWidget(&window);
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Handles what showing the window left in the queue before the counter starts.
        QCoreApplication::processEvents();
        PaintCounter counter(&window);
        // No count can be -1, so this value left in place would mean that the coroutine never got
        // past its wait.
        int paintsSeen = -1;
        runTask(recordPaintsAfterFrame(child, &counter, &paintsSeen));
        QVERIFY(paintsSeen >= 1);
    }

    // The frame shows what changed before the wait, and only that is drawn
    // again: a step of a refresh does not repaint the whole dashboard.
    void aFrameDrawsWhatChangedAndNotTheWholeWindow() {
        QWidget window;
        auto* changed = new QWidget(&window);
        changed->setGeometry(0, 50, 100, 50);
        auto* unchanged = new QWidget(&window);
        unchanged->setGeometry(100, 50, 100, 50);
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        PaintCounter changedPaints(changed);
        PaintCounter unchangedPaints(unchanged);
        // This only schedules a paint. The count starts at 0, so the 1 expected below is the paint
        // made during the wait.
        changed->update();
        int paintsSeen = -1;
        runTask(recordPaintsAfterFrame(&window, &changedPaints, &paintsSeen));
        QCOMPARE(paintsSeen, 1);
        QCOMPARE(unchangedPaints.paints, 0);
    }

    // A window whose own surface is all hidden by an opaque child gets no
    // paint of its own, yet still draws frames.
    void resumesWhenAnOpaqueChildCoversTheWindow() {
        QWidget window;
        auto* cover = new QWidget(&window);
        cover->setAttribute(Qt::WA_OpaquePaintEvent);
        cover->setAutoFillBackground(true);
        window.resize(200, 100);
        cover->setGeometry(0, 0, 200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        bool flag = true;
        bool seen = false;
        runTask(recordAfterFrame(&window, &flag, &seen), std::chrono::seconds(5));
        QVERIFY(seen);
    }

    void resumesAfterPendingEventsWhenNotExposed() {
        QWidget hidden;
        bool handled = false;
        bool seen = false;
        // Queued before the wait begins, so handled is still false at that point; seen becomes
        // true only if the wait let this call through first.
        QMetaObject::invokeMethod(
            &hidden, [&handled] { handled = true; }, Qt::QueuedConnection);
        runTask(recordAfterFrame(&hidden, &handled, &seen));
        QVERIFY(seen);
    }

    void resumesWhenTheWindowGoesAwayBeforePainting() {
        auto* window = new QWidget;
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The timer fires only once events are processed, so the window still exists when the wait
        // is started. The timer's lambda is also what frees it.
        QTimer::singleShot(0, window, [window] { delete window; });
        bool flag = true;
        bool seen = false;
        runTask(recordAfterFrame(window, &flag, &seen), std::chrono::seconds(5));
        QVERIFY(seen);
    }
};

TALVORA_GUI_TEST_MAIN(TestFrameWait)
#include "frame_wait_test.moc"
