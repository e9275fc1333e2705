/*
 * Drives the main window with synthesized clicks and keystrokes: which root screen is up, the
 * version footer under it, and the pages pushed over both. Before each test, init() builds a test
 * machine, a world server on that machine's root and a user account there; cleanup() takes them
 * down in reverse. Screens are recognised by their objectName and change asynchronously, so the
 * tests poll for them through waitForRoot(). The version tests change the machine's
 * managerProductVersion setting and watch the footer, or ask the service directly.
 */
#include "my_app.h"
#include "providers/auth_provider.h"
#include "screens/home_screen.h"
#include "screens/login_screen.h"
#include "services/config_service.h"
#include "services/version_service.h"
#include "support/auth_fixtures.h"
#include "support/gui_test_main.h"
#include "support/run_task.h"
#include "support/stdout_capture.h"
#include "support/test_machine.h"
#include "support/world_server_process.h"
#include "widgets/app_with_version.h"
#include "widgets/components/circular_progress.h"
#include "widgets/version_footer.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

using namespace test_support;

class TestMyApp : public QObject {
    Q_OBJECT

private:
    // Owns the root directory that the world server and the user account are set up in, so it is
    // created first and released last.
    std::unique_ptr<TestMachine> machine;
    std::unique_ptr<WorldServerProcess> world;

    // Polls with the event loop running and reads rootScreen() afresh each time, so a screen
    // replaced during the wait is noticed. The 30 seconds are an upper limit: the wait ends as
    // soon as the name matches.
    void waitForRoot(MyApp& app, const char* objectName) {
        QTRY_COMPARE_WITH_TIMEOUT(app.rootScreen()->objectName(), QString::fromLatin1(objectName),
                                  30000);
    }

private slots:
    void init() {
        // The cached version is static and would carry over from the previous test, hiding the
        // value the next one sets.
        VersionService::clearCachedVersion();
        machine = std::make_unique<TestMachine>();
        world = std::make_unique<WorldServerProcess>(machine->root());
        addJeanDupont(machine->root());
    }

    void cleanup() {
        // The server goes before the machine whose root it was given.
        world.reset();
        machine.reset();
    }

    void windowHasItsTitleAndSizes() {
        MyApp app;
        QCOMPARE(app.windowTitle(), QStringLiteral("Talvora Manager"));
        // The window is not shown here, so title, size and minimum have to be right as soon as the
        // constructor returns.
        QCOMPARE(app.size(), QSize(1000, 760));
        QVERIFY(app.minimumWidth() >= 720 && app.minimumHeight() >= 560);
    }

    void waitsThenShowsTheSignInScreen() {
        MyApp app;
        app.show();
        // Compared without a wait: the waiting page has to be the root screen by the time show()
        // returns.
        QCOMPARE(app.rootScreen()->objectName(), QStringLiteral("waitingPage"));
        QVERIFY(app.rootScreen()->findChild<CircularProgress*>());
        waitForRoot(app, "loginScreen");
        QVERIFY(qobject_cast<LoginScreen*>(app.rootScreen()));
    }

    // Makes the round trip from sign-in to home and back. Each old screen is held in a QPointer,
    // which turns null when its widget is destroyed, so the test proves that a replaced screen is
    // deleted and not just hidden.
    void signInLeadsHomeAndSignOutBack() {
        MyApp app;
        app.show();
        waitForRoot(app, "loginScreen");
        QPointer<QWidget> login = app.rootScreen();
        QTest::keyClicks(login->findChild<QLineEdit*>(QStringLiteral("userNameEdit")),
                         QStringLiteral("jdupont"));
        QTest::keyClicks(login->findChild<QLineEdit*>(QStringLiteral("passwordEdit")),
                         QStringLiteral("Mot-de-passe-1"));
        QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("loginButton")),
                          Qt::LeftButton);
        // The sign-in screen stays while the sign-in runs.
        QCOMPARE(app.rootScreen(), login.data());
        waitForRoot(app, "homeScreen");
        // The old screen may be deleted a little after the new one takes its place, hence the
        // polling.
        QTRY_VERIFY(login.isNull());

        QPointer<QWidget> home = app.rootScreen();
        QTest::mouseClick(home->findChild<QToolButton*>(QStringLiteral("logoutButton")),
                          Qt::LeftButton);
        waitForRoot(app, "loginScreen");
        QTRY_VERIFY(home.isNull());
    }

    // A configuration that already holds a user and an unexpired token leads home without any
    // typing. It is saved before the window is built, and the window is never shown, so start-up
    // cannot depend on show().
    void storedSignInShowsHome() {
        AppConfig config;
        config.userId = 42;
        // The expiry is counted from the test machine's clock, which puts the token one day ahead
        // of the time that clock tells.
        config.userToken = tokenExpiringAt(machine->clock().now().addDays(1));
        runTask(ConfigService::saveConfig(config));
        MyApp app;
        waitForRoot(app, "homeScreen");
    }

    void footerTakesNoHeightUntilTheVersionIsKnown() {
        machine->setSetting("managerProductVersion", "2.3.1+45");
        MyApp app;
        app.show();
        AppWithVersion* root = app.root();
        // Checked before the test waits for anything, while the version is still unknown: the
        // content must fill the whole root.
        QVERIFY(!root->footer()->isVisible());
        QCOMPARE(root->content()->height(), root->height());

        QTRY_VERIFY(root->footer()->isVisible());
        QCOMPARE(root->footer()->text(), QStringLiteral("Version 2.3.1"));
        // The new layout can come after the footer turns visible, so the shrinking is polled for;
        // only then do both heights have to add up to the root's.
        QTRY_VERIFY(root->content()->height() < root->height());
        QCOMPARE(root->content()->height() + root->footer()->height(), root->height());
        auto* label = root->footer()->findChild<QLabel*>(QStringLiteral("versionText"));
        QVERIFY(label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        QCOMPARE(label->font().pointSize(), 11);
        // fixedPitch() on the font tells what was requested, while QFontInfo tells what the
        // matched font really is. Either one will do.
        QVERIFY(label->font().fixedPitch() || QFontInfo(label->font()).fixedPitch());
    }

    // The version is kept as JSON text so that one column can hold a string, a null and a number.
    // "2.3.1+45" loses everything from the plus sign on, null leaves the label with nothing after
    // "Version ", and the number 7 gives the fallback 1.0.0 together with a printed failure.
    void versionFromTheExecutable_data() {
        QTest::addColumn<QString>("productVersion"); // as JSON
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("printFailure");
        QTest::newRow("build suffix dropped")
            << QStringLiteral("\"2.3.1+45\"") << QStringLiteral("Version 2.3.1") << false;
        QTest::newRow("plain version")
            << QStringLiteral("\"2.4.0\"") << QStringLiteral("Version 2.4.0") << false;
        QTest::newRow("no product version")
            << QStringLiteral("null") << QStringLiteral("Version ") << false;
        QTest::newRow("unreadable resource")
            << QStringLiteral("7") << QStringLiteral("Version 1.0.0") << true;
    }

    void versionFromTheExecutable() {
        QFETCH(QString, productVersion);
        QFETCH(QString, shown);
        QFETCH(bool, printFailure);
        machine->setSetting("managerProductVersion",
                            nlohmann::json::parse(productVersion.toStdString()));
        // Capturing starts before the footer exists, so that a failure printed as early as its
        // constructor is caught too.
        StdoutCapture output;
        VersionFooter footer;
        // The test never calls show(): the footer has to unhide itself once its text is settled.
        QTRY_VERIFY(!footer.isHidden());
        QCOMPARE(footer.text(), shown);
        const QString diagnostics = QString::fromUtf8(output.text());
        const QString failureLine = QStringLiteral("Erreur lors de la lecture de la version: ");
        QCOMPARE(diagnostics.contains(failureLine), printFailure);
    }

    // The window opens on the waiting page, then shows the sign-in screen, then
    // the dashboard: each change of root screen asks again.
    void aFailedVersionReadIsTriedAgainWhenTheRootScreenChanges() {
        machine->setSetting("managerProductVersion", 7);
        MyApp app;
        app.show();
        waitForRoot(app, "loginScreen");
        // Fetched once and used up to the end: the footer belongs to the root around the screens
        // and must survive each change of screen.
        VersionFooter* footer = app.root()->footer();
        QTRY_COMPARE(footer->text(), QStringLiteral("Version 1.0.0"));
        QVERIFY(footer->isVisible());

        // Changed while the sign-in screen is up, so the new value can be seen only after the next
        // change of root screen.
        machine->setSetting("managerProductVersion", "2.4.0");
        QLineEdit* userName =
            app.rootScreen()->findChild<QLineEdit*>(QStringLiteral("userNameEdit"));
        QTest::keyClicks(userName, QStringLiteral("jdupont"));
        QTest::keyClicks(app.rootScreen()->findChild<QLineEdit*>(QStringLiteral("passwordEdit")),
                         QStringLiteral("Mot-de-passe-1"));
        // The same screen: the version is not asked again.
        QCOMPARE(footer->text(), QStringLiteral("Version 1.0.0"));
        QTest::mouseClick(app.rootScreen()->findChild<QPushButton*>(QStringLiteral("loginButton")),
                          Qt::LeftButton);
        waitForRoot(app, "homeScreen");
        QTRY_COMPARE(footer->text(), QStringLiteral("Version 2.4.0"));

        // Read once, then kept across the next changes.
        machine->setSetting("managerProductVersion", "9.9.9");
        QTest::mouseClick(app.rootScreen()->findChild<QToolButton*>(QStringLiteral("logoutButton")),
                          Qt::LeftButton);
        waitForRoot(app, "loginScreen");
        // Lets the events already queued run, so that an update waiting among them would show
        // before the comparison.
        QCoreApplication::processEvents();
        QCOMPARE(footer->text(), QStringLiteral("Version 2.4.0"));
    }

    void theSignInScreenOpensWithTheFocusInTheUserName() {
        MyApp app;
        app.show();
        // focusWidget() is null while the application has no active window, so the window is
        // activated by hand.
        QApplication::setActiveWindow(&app);
        waitForRoot(app, "loginScreen");
        QTRY_COMPARE(QApplication::focusWidget(),
                     app.rootScreen()->findChild<QLineEdit*>(QStringLiteral("userNameEdit")));
    }

    // Same rule as for the footer, asked of the service without a window: the fallback 1.0.0 is
    // not cached, so the second call reads 2.4.0; that one is cached, so 9.9.9 is never returned.
    void failedVersionReadIsTriedAgain() {
        machine->setSetting("managerProductVersion", 7);
        QCOMPARE(runTask(VersionService::getVersion()), QStringLiteral("1.0.0"));
        machine->setSetting("managerProductVersion", "2.4.0");
        QCOMPARE(runTask(VersionService::getVersion()), QStringLiteral("2.4.0"));
        // Read once, then kept.
        machine->setSetting("managerProductVersion", "9.9.9");
        QCOMPARE(runTask(VersionService::getVersion()), QStringLiteral("2.4.0"));
    }

    void pushedPageCoversTheFooterUntilClosed_data() {
        QTest::addColumn<bool>("byDeletion");
        QTest::newRow("page hidden") << false;
        QTest::newRow("page deleted") << true;
    }

    void pushedPageCoversTheFooterUntilClosed() {
        QFETCH(bool, byDeletion);
        MyApp app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QPointer<QWidget> page = new QLabel(QStringLiteral("Configuration"));
        auto* inside = new QLabel(page);
        // Until it is pushed, the page has no host above it, and the lookup from its child finds
        // none.
        QCOMPARE(PageHost::of(inside), nullptr);
        PageHost::of(app.rootScreen())->pushPage(page);
        // The cast gives both sides of QCOMPARE the same pointer type.
        QCOMPARE(PageHost::of(inside), static_cast<PageHost*>(&app));
        QCOMPARE(app.topPage(), page.data());
        // The page takes the full window rectangle, so it covers the footer as well as the root
        // screen.
        QCOMPARE(page->geometry(), app.rect());
        QVERIFY(page->isVisible());
        QVERIFY(!app.root()->isVisible());

        if (byDeletion) {
            delete page;
        } else {
            page->close();
        }
        // After delete the pointer is null at once; after close() the page may be deleted later,
        // so the check polls for both.
        QTRY_VERIFY(page.isNull());
        QVERIFY(app.root()->isVisible());
        QCOMPARE(app.topPage(), nullptr);
    }

    // A page may hang a popup on the window and delete it with itself, as the
    // server field of the configuration does with its suggestions.
    void closingTheWindowOverAPageWithAPopupDeletesEachOnce() {
        // Held by a pointer so that the window can be destroyed in the middle of the test.
        auto app = std::make_unique<MyApp>();
        app->show();
        QPointer<QWidget> page = new QLabel(QStringLiteral("Configuration"));
        QPointer<QWidget> popup = new QLabel(QStringLiteral("suggestions"), app.get());
        // The popup has two possible deleters, its parent window and this handler. The QPointer is
        // null if the popup has already gone, which makes the delete do nothing, and the popup as
        // context object ends the connection when it dies.
        connect(page, &QObject::destroyed, popup, [popup] { delete popup.data(); });
        app->pushPage(page);
        // raise() also moves the popup to the end of the window's list of children, which Qt
        // deletes from the front.
        popup->raise();

        app.reset();

        QVERIFY(page.isNull());
        QVERIFY(popup.isNull());
    }
};

TALVORA_GUI_TEST_MAIN(TestMyApp)
#include "my_app_test.moc"
