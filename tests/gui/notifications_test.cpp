/*
 * Checks the short message a page shows through showNotification(): its text, colour, place,
 * lifetime and accessibility. init() installs a manual clock and then builds a window with a page
 * and a NotificationHost, so that a message's time passes only when a test calls advance().
 * showNotification() accepts a widget inside the window, and NotificationHost::of() leads from
 * such a widget to the host, from which the tests read the result back.
 */
#include "support/gui_test_main.h"
#include "support/installed_clock.h"
#include "support/manual_clock.h"
#include "widgets/components/material_dialog.h"
#include "widgets/components/notifications.h"

#include <QAccessible>
#include <QLabel>
#include <QVBoxLayout>

using namespace std::chrono_literals;
using test_support::InstalledClock;
using test_support::ManualClock;

class TestNotifications : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<InstalledClock<ManualClock>> time;
    std::unique_ptr<QWidget> window;
    // Not owned here: the layout makes it a child of the window, which deletes it.
    QWidget* page = nullptr;

private slots:
    void init() {
        // The clock is in place before the host is built, so the host never meets the real one.
        time = std::make_unique<InstalledClock<ManualClock>>();
        window = std::make_unique<QWidget>();
        window->resize(1000, 760);
        auto* column = new QVBoxLayout(window.get());
        page = new QLabel(QStringLiteral("Page"));
        column->addWidget(page);
        // The window owns the host as its child, so no pointer is kept; tests find it again with
        // NotificationHost::of().
        new NotificationHost(window.get());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup() {
        // The window takes its host along while the manual clock is still installed.
        window.reset();
        time.reset();
    }

    // The kind travels through the table as an int and is cast back in the test; each kind has its
    // own status colour.
    void showsTextAndKindAtTheBottomOfTheWindow_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("success") << int(NotificationKind::Success) << theme::statusGreen();
        QTest::newRow("failure") << int(NotificationKind::Failure) << theme::statusRed();
        QTest::newRow("warning") << int(NotificationKind::Warning) << theme::statusOrange();
    }

    void showsTextAndKindAtTheBottomOfTheWindow() {
        QFETCH(int, kind);
        QFETCH(QColor, colour);
        showNotification(page, QStringLiteral("Service démarré ✅"), NotificationKind(kind));
        NotificationHost* host = NotificationHost::of(page);
        QVERIFY(host);
        QVERIFY(host->isShowing());
        QCOMPARE(host->currentText(), QStringLiteral("Service démarré ✅"));
        QCOMPARE(host->currentKind(), NotificationKind(kind));

        // The host is a window of its own, so both geometries are in screen coordinates and can be
        // compared directly.
        const QRect area = window->geometry();
        const QRect shown = host->geometry();
        // Leaves 8 pixels under the message: with the window's bottom() at 759, the message's is
        // 751.
        QCOMPARE(shown.bottom(), area.bottom() - 8);
        QCOMPARE(shown.center().x(), area.center().x());
        QVERIFY(shown.height() >= 48);
        // The grabbed image is in device pixels, so the point is scaled: at a ratio of 2, (20, 4)
        // is read at (40, 8). So close to the top edge, it meets the background and not the text.
        QCOMPARE(host->grab().toImage().pixelColor(QPoint(20, 4) * host->devicePixelRatioF()),
                 colour);
    }

    // 4999 ms and then 1 ms add up to the 5 s asked for, which pins the limit to the millisecond:
    // still shown just before it, gone when it is reached, with text and kind cleared.
    void dismissedAfterItsDurationOnTheClock() {
        showNotification(page, QStringLiteral("Enregistré"), NotificationKind::Success, 5s);
        NotificationHost* host = NotificationHost::of(page);
        (*time)->advance(4999ms);
        QVERIFY(host->isShowing());
        (*time)->advance(1ms);
        QVERIFY(!host->isShowing());
        QCOMPARE(host->currentText(), QString());
        QCOMPARE(host->currentKind(), std::nullopt);
    }

    // The first message starts at 0 s and would end at 4 s; the second starts at 3 s and ends at 7
    // s. At 5 s the second must still stand, so the first one's expiry may not dismiss it, and at
    // 7 s it goes.
    void newestReplacesTheOneShownWithItsOwnTime() {
        showNotification(page, QStringLiteral("Premier"), NotificationKind::Success, 4s);
        (*time)->advance(3s);
        showNotification(page, QStringLiteral("Second"), NotificationKind::Failure, 4s);
        NotificationHost* host = NotificationHost::of(page);
        QCOMPARE(host->currentText(), QStringLiteral("Second"));
        QCOMPARE(host->currentKind(), NotificationKind::Failure);
        // The first one's time is up: the second stays.
        (*time)->advance(2s);
        QVERIFY(host->isShowing());
        QCOMPARE(host->currentText(), QStringLiteral("Second"));
        (*time)->advance(2s);
        QVERIFY(!host->isShowing());
        // Both messages went through the same host; a new one is not made for each message.
        QCOMPARE(window->findChildren<NotificationHost*>().size(), 1);
    }

    // A message shown from inside a modal dialog goes to the host of the window behind it. The
    // host has to be a separate window that stays on top, or the dialog would cover it, and it
    // must not descend from the dialog, or it would be deleted along with it.
    void staysAboveDialogsOfTheWindow() {
        MaterialDialog dialog(window.get());
        dialog.setModal(true);
        auto* inside = new QLabel(QStringLiteral("Détails"));
        dialog.body()->addWidget(inside);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        showNotification(inside, QStringLiteral("Clé copiée"), NotificationKind::Success);
        NotificationHost* host = NotificationHost::of(window.get());
        QCOMPARE(NotificationHost::of(inside), host);
        QVERIFY(host->isShowing());
        QVERIFY(host->isWindow());
        QVERIFY(host->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(host->windowType(), Qt::ToolTip);
        QVERIFY(!dialog.isAncestorOf(host));
    }

    void survivesThePageThatShowedIt() {
        showNotification(page, QStringLiteral("Configuration enregistrée"),
                         NotificationKind::Success);
        // The widget passed to showNotification() dies while the message is up. The member is
        // cleared so that it does not dangle, and the events are run so that anything the deletion
        // has queued takes effect before the check.
        delete page;
        page = nullptr;
        QCoreApplication::processEvents();
        NotificationHost* host = NotificationHost::of(window.get());
        QVERIFY(host->isShowing());
        QCOMPARE(host->currentText(), QStringLiteral("Configuration enregistrée"));
    }

    // Screen readers hear the notification as an alert named by its text
    // (the offscreen platform has no reader to hear the alert's event itself),
    // and the text can be selected to be copied.
    void isAnAlertNamedByItsTextThatCanBeCopied() {
        showNotification(page, QStringLiteral("Erreur: Exception: Configuration invalide"),
                         NotificationKind::Failure);
        NotificationHost* host = NotificationHost::of(page);
        // Fetched once and asked again after the second message: the same interface has to report
        // the new text as its name.
        QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(host);
        QCOMPARE(alert->role(), QAccessible::AlertMessage);
        QCOMPARE(alert->text(QAccessible::Name),
                 QStringLiteral("Erreur: Exception: Configuration invalide"));
        QVERIFY(!alert->state().invisible);
        showNotification(page, QStringLiteral("Configuration sauvegardée avec succès"),
                         NotificationKind::Success);
        QCOMPARE(alert->text(QAccessible::Name),
                 QStringLiteral("Configuration sauvegardée avec succès"));

        auto* text = host->findChild<QLabel*>(QStringLiteral("notificationText"));
        QVERIFY(text->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    }

    // This window is not the one from init() and starts without a host: the first message creates
    // it.
    void windowWithoutHostGetsOne() {
        QWidget lone;
        QVERIFY(NotificationHost::of(&lone) == nullptr);
        showNotification(&lone, QStringLiteral("Erreur"), NotificationKind::Failure);
        QVERIFY(NotificationHost::of(&lone));
        QCOMPARE(NotificationHost::of(&lone)->currentText(), QStringLiteral("Erreur"));
    }
};

TALVORA_GUI_TEST_MAIN(TestNotifications)
#include "notifications_test.moc"
