// Every screen and dialog from the keyboard: Tab goes through the controls in
// reading order and comes back to the first, Shift+Tab goes the other way,
// and Escape closes each dialog as its "Fermer" or "Annuler" does.
#include "screens/self_update_controller.h"
#include "shown_screens.h"
#include "support/gui_test_main.h"

#include <QApplication>

// The rows hand the screen to the test through a typed column, which requires the enum to be
// declared as a meta-type.
Q_DECLARE_METATYPE(Screen)

using namespace Qt::StringLiterals;

namespace {

// The visible control of that name, the n-th of that name when several are.
QWidget* control(QWidget* window, const QString& name) {
    // Returns the first visible match among all the descendants, passing over hidden widgets with
    // the same name. The window itself is not searched, and null means that no visible one was
    // found.
    for (QWidget* widget : window->findChildren<QWidget*>(name)) {
        if (widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

// The controls that the key reaches, one press after another from `start`,
// until the focus comes back to it.
QStringList walk(QWidget* start, Qt::Key key) {
    // The walk needs a known starting point, whatever had the focus when the screen opened. The
    // start is put in the list here, since the loop stops on it without adding it.
    start->setFocus(Qt::TabFocusReason);
    QStringList visited{start->objectName()};
    // The limit ends the walk if the focus never returns to the start, for instance when two
    // controls pass it back and forth. The longest expected order has 24 names, so 60 presses
    // leave room; a trapped walk yields a list too long to match.
    for (int press = 0; press < 60; ++press) {
        // The focused widget is asked for again at each press, as the key has to go to the control
        // that the last press reached.
        QTest::keyClick(QApplication::focusWidget(), key);
        QWidget* focused = QApplication::focusWidget();
        // Compares widgets, not names, so another control with the start's name does not end the
        // walk early. A lost focus ends it too, leaving a list that is too short.
        if (!focused || focused == start) {
            break;
        }
        visited << focused->objectName();
    }
    return visited;
}

} // namespace

// The two tests share their way of working: a table of screens, a new ShownScreens for each row,
// and real key events sent to whatever has the focus.
class KeyboardTest : public QObject {
    Q_OBJECT

private slots:
    // The first name is where the walk begins, and the rest must follow in exactly this order. A
    // control that is disabled or hidden on the screen as shown must not be listed.
    void tabFollowsTheReadingOrder_data() {
        QTest::addColumn<Screen>("screen");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("sign-in") << Screen::SignIn
                                 << QStringList{u"userNameEdit"_s, u"passwordEdit"_s,
                                                u"passwordVisibility"_s, u"loginButton"_s};
        // "Démarrer" is disabled without administrator rights: Tab passes it by.
        QTest::newRow("dashboard") << Screen::Dashboard
                                   << QStringList{u"detailsButton"_s,
                                                  u"configButton"_s,
                                                  u"logsButton"_s,
                                                  u"refreshButton"_s,
                                                  u"reportButton"_s,
                                                  u"logoutButton"_s,
                                                  u"bannerConfigureButton"_s,
                                                  u"installObjetsMetiersButton"_s,
                                                  u"restartAsAdminButton"_s,
                                                  u"updateApiButton"_s};
        QTest::newRow("configuration") << Screen::Configuration
                                       << QStringList{u"configBack"_s,
                                                      u"httpPort"_s,
                                                      u"httpsPort"_s,
                                                      u"commercialFile"_s,
                                                      u"commercialFileBrowse"_s,
                                                      u"commercialUser"_s,
                                                      u"commercialPassword"_s,
                                                      u"commercialPasswordEye"_s,
                                                      u"accountingFile"_s,
                                                      u"accountingFileBrowse"_s,
                                                      u"accountingUser"_s,
                                                      u"accountingPassword"_s,
                                                      u"accountingPasswordEye"_s,
                                                      u"serverName"_s,
                                                      u"dbPort"_s,
                                                      u"dbUserId"_s,
                                                      u"dbPassword"_s,
                                                      u"dbPasswordEye"_s,
                                                      u"secureConnectionSwitch"_s,
                                                      u"domainName"_s,
                                                      u"publicIpButton"_s,
                                                      u"publicIpCopy"_s,
                                                      u"publicIpHide"_s,
                                                      u"saveButton"_s};
        // The same name stands twice in a row because the list holds one entry for each stop of
        // the focus, not for each distinct name. The scroll area is itself a stop.
        QTest::newRow("configuration details")
            << Screen::ConfigDetails
            << QStringList{u"detailsScroll"_s, u"regenerateKeyButton"_s, u"regenerateKeyButton"_s,
                           u"detailsCloseButton"_s};
        // The search's arrows wait for a match.
        QTest::newRow("logs") << Screen::Logs
                              << QStringList{u"logText"_s, u"logCopyButton"_s, u"logCloseButton"_s,
                                             u"logSearchEdit"_s};
        QTest::newRow("SQL errors")
            << Screen::SqlErrors << QStringList{u"sqlErrorsScroll"_s, u"sqlErrorsClose"_s};
        // "Non" comes before "Oui" in the order, so the walk starts on the answer that refuses.
        QTest::newRow("question") << Screen::Question
                                  << QStringList{u"questionNo"_s, u"questionYes"_s};
        // "Ouvrir" waits for a file to be chosen.
        QTest::newRow("file choice")
            << Screen::FileChoice
            << QStringList{u"simulatedFileDrives"_s, u"simulatedFileTree"_s,
                           u"simulatedFileCancel"_s};
        QTest::newRow("manager update offer")
            << Screen::SelfUpdateOffer << QStringList{u"selfUpdateLater"_s, u"selfUpdateInstall"_s};
        QTest::newRow("report created")
            << Screen::ReportCreated
            << QStringList{u"openReportFolderButton"_s, u"reportCloseButton"_s};
    }

    void tabFollowsTheReadingOrder() {
        QFETCH(Screen, screen);
        QFETCH(QStringList, order);
        ShownScreens shown;
        QWidget* window = shown.show(screen);
        QVERIFY(window);
        // The walk dereferences its start, so a missing or hidden first control has to fail here,
        // with its name as the message.
        QWidget* first = control(window, order.first());
        QVERIFY2(first, qPrintable(order.first()));

        // Comparing whole lists catches a control that is skipped, added or out of place.
        QCOMPARE(walk(first, Qt::Key_Tab), order);

        // Going backwards starts on the same control and then meets the others from the last to
        // the second. On the sign-in screen: "userNameEdit", "loginButton", "passwordVisibility",
        // "passwordEdit".
        QStringList backwards = order.mid(1);
        std::reverse(backwards.begin(), backwards.end());
        backwards.prepend(order.first());
        QCOMPARE(walk(first, Qt::Key_Backtab), backwards);
    }

    // Lists the dialogs, each with the object name of its window. The full screens of the tab
    // test, such as the sign-in and the dashboard, have no row here.
    void escapeClosesEveryDialogAsItsCancelDoes_data() {
        QTest::addColumn<Screen>("screen");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("configuration details") << Screen::ConfigDetails << u"configDetailsDialog"_s;
        QTest::newRow("logs") << Screen::Logs << u"logDialog"_s;
        QTest::newRow("SQL errors") << Screen::SqlErrors << u"sqlErrorsDialog"_s;
        QTest::newRow("question") << Screen::Question << u"questionDialog"_s;
        QTest::newRow("file choice") << Screen::FileChoice << u"simulatedFileDialog"_s;
        QTest::newRow("manager update offer") << Screen::SelfUpdateOffer << u"selfUpdateDialog"_s;
        QTest::newRow("report created") << Screen::ReportCreated << u"reportCreatedDialog"_s;
    }

    // Presses Escape where the user's focus is, waits for the dialog to go, then checks the
    // outcome on the screens that have one to read.
    void escapeClosesEveryDialogAsItsCancelDoes() {
        QFETCH(Screen, screen);
        QFETCH(QString, dialog);
        ShownScreens shown;
        QWidget* window = shown.show(screen);
        QVERIFY(window);
        // Ties the row's name to the window really shown; with a misspelt name, the later wait for
        // its disappearance would succeed at once and prove nothing.
        QCOMPARE(window->objectName(), dialog);
        QWidget* focused = QApplication::focusWidget();
        // The key goes to the focused widget and reaches the dialog from there, so the focus must
        // already be inside this window.
        QVERIFY(focused && focused->window() == window);

        QTest::keyClick(focused, Qt::Key_Escape);

        // Closing may need the event loop, so the condition is polled while events run. It looks
        // the dialog up by name and does not use the window pointer, which need not outlive the
        // closing.
        QVERIFY(QTest::qWaitFor([&dialog] { return !visibleTopLevel(dialog); }));
        // A closed dialog does not show which answer it gave. These cases check that Escape had
        // the effect of the cancelling button.
        switch (screen) {
        case Screen::Question:
            // The answer may arrive after the window has gone; waiting for a value also makes it
            // valid to dereference the optional below.
            QVERIFY(QTest::qWaitFor([&shown] { return shown.questionAnswer().has_value(); }));
            QCOMPARE(*shown.questionAnswer(), false);
            break;
        case Screen::FileChoice:
            // Waits for the end of the choice first, as an empty result alone would not show that
            // the caller had been given its answer.
            QVERIFY(QTest::qWaitFor([&shown] { return shown.fileChoiceEnded(); }));
            QCOMPARE(shown.chosenFile(), std::nullopt);
            break;
        case Screen::SelfUpdateOffer:
            // Put off, as "Plus tard" does: nothing is downloaded.
            QCOMPARE(shown.selfUpdate()->phase(), SelfUpdateController::Phase::Idle);
            break;
        // For the details, the logs, the SQL errors and the created report, disappearing is all
        // that is checked.
        default:
            break;
        }
    }
};

TALVORA_GUI_TEST_MAIN(KeyboardTest)
#include "keyboard_test.moc"
