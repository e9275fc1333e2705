/*
 * Works the login screen with keys and clicks against a WorldServerProcess and checks the form,
 * its messages and what reaches the server. For each test, init builds a new machine, server,
 * provider and screen, in that order because each needs an earlier one, and cleanup takes them
 * down in reverse. A press starts the sign-in in the AuthProvider; tests then wait until it stops
 * loading and read the result from the widgets, the provider's error, the server's list of
 * requests and the stored configuration.
 */
#include "providers/auth_provider.h"
#include "screens/login_screen.h"
#include "services/config_service.h"
#include "support/auth_fixtures.h"
#include "support/gui_test_main.h"
#include "support/run_task.h"
#include "support/test_machine.h"
#include "support/world_server_process.h"
#include "widgets/components/circular_progress.h"
#include "widgets/components/progress_button.h"
#include "widgets/components/text_field.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

using namespace test_support;

namespace {

// Counts only the requests for this path, as others may be in the list too. The server is new for
// each test, so the count starts from zero.
int signInRequests(const WorldServerProcess& world) {
    int count = 0;
    for (const nlohmann::json& request : world.requests()) {
        count += request["path"] == "/index.php" ? 1 : 0;
    }
    return count;
}

enum class Failure { WrongPassword, Unreachable, ForeignCertificate };

} // namespace

class TestLoginScreen : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestMachine> machine;
    std::unique_ptr<WorldServerProcess> world;
    std::unique_ptr<AuthProvider> auth;
    std::unique_ptr<LoginScreen> screen;

    // Looks the widget up again at each call because the screen is rebuilt for each test. The
    // object names are the link to the screen's code: a name changed there has to be changed here.
    TextField* field(const char* name) const {
        return screen->findChild<TextField*>(QString::fromLatin1(name));
    }
    QLineEdit* userNameEdit() const { return field("userNameField")->edit(); }
    QLineEdit* passwordEdit() const { return field("passwordField")->edit(); }
    ProgressButton* button() const {
        return screen->findChild<ProgressButton*>(QStringLiteral("loginButton"));
    }
    QLabel* errorLine() const { return screen->findChild<QLabel*>(QStringLiteral("loginError")); }

    // Clears both fields first, so that a second call replaces the texts and does not add to them.
    // The keys go straight to each field, whichever has the focus.
    void type(const QString& userName, const QString& password) {
        userNameEdit()->clear();
        passwordEdit()->clear();
        QTest::keyClicks(userNameEdit(), userName);
        QTest::keyClicks(passwordEdit(), password);
    }

    void press() { QTest::mouseClick(button(), Qt::LeftButton); }

    // Returns at once if nothing is loading, so it is of use only after a press, which sets the
    // loading state during the click.
    void waitForSignInEnd() { QTRY_VERIFY_WITH_TIMEOUT(!auth->isLoading(), 30000); }

    // Prepares the failure before the sign-in is started. A wrong password needs nothing here,
    // since the test types it.
    void cause(Failure failure) {
        switch (failure) {
        case Failure::WrongPassword:
            break;
        case Failure::Unreachable:
            world->stop();
            break;
        case Failure::ForeignCertificate:
            // Only the file is taken away; the server goes on running, unlike in the case above.
            QFile::remove(QString::fromStdString(
                (machine->root().folder() / "world" / "tls" / "ca.pem").string()));
            break;
        }
    }

    // Reads the stored configuration and not the provider, so it tells what would outlast the
    // screen.
    bool accountStored() const {
        return runTask(ConfigService::getAppConfigData()).userId.has_value();
    }

private slots:
    // Runs before each test and again for each row of its data. The account is added before the
    // provider is made, and the screen is built only once the provider has finished its
    // initialisation.
    void init() {
        machine = std::make_unique<TestMachine>();
        world = std::make_unique<WorldServerProcess>(machine->root());
        addJeanDupont(machine->root());
        auth = std::make_unique<AuthProvider>();
        QTRY_VERIFY_WITH_TIMEOUT(auth->isInitialized(), 30000);
        screen = std::make_unique<LoginScreen>(*auth);
        screen->resize(1000, 760);
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
    }

    // The screen was built on the provider and the server on the machine's folder, so each goes
    // before what it was given.
    void cleanup() {
        screen.reset();
        auth.reset();
        world.reset();
        machine.reset();
    }

    void showsTheFormAtRest() {
        QVERIFY(!errorLine()->isVisible());
        QCOMPARE(button()->text(), QStringLiteral("Se connecter"));
        QVERIFY(button()->isEnabled());
        QCOMPARE(field("userNameField")->label(), QStringLiteral("Nom d'utilisateur"));
        QCOMPARE(field("passwordField")->label(), QStringLiteral("Mot de passe"));
        QCOMPARE(passwordEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(screen->findChild<QLabel*>(QStringLiteral("loginTitle"))->text(),
                 QStringLiteral("Authentification"));
        QVERIFY(!field("userNameField")->hasError());
        QVERIFY(!field("passwordField")->hasError());
    }

    void opensWithTheFocusInTheUserName() {
        // The window's own focus widget is known even while the window is inactive. The
        // application's is set only for an active window, hence the activation and the retry
        // below.
        QCOMPARE(screen->focusWidget(), userNameEdit());
        QApplication::setActiveWindow(screen.get());
        QTRY_COMPARE(QApplication::focusWidget(), userNameEdit());
        // Typing goes straight into the field.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("jdupont"));
        QCOMPARE(userNameEdit()->text(), QStringLiteral("jdupont"));
    }

    void eyeButtonShowsAndHidesThePassword() {
        auto* eye = screen->findChild<QToolButton*>(QStringLiteral("passwordVisibility"));
        QCOMPARE(eye->icon().name(), QStringLiteral("visibility"));
        QCOMPARE(eye->accessibleName(), QStringLiteral("Afficher le mot de passe"));
        QTest::mouseClick(eye, Qt::LeftButton);
        QCOMPARE(passwordEdit()->echoMode(), QLineEdit::Normal);
        QCOMPARE(eye->icon().name(), QStringLiteral("visibility_off"));
        QCOMPARE(eye->accessibleName(), QStringLiteral("Masquer le mot de passe"));
        QTest::mouseClick(eye, Qt::LeftButton);
        QCOMPARE(passwordEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(eye->icon().name(), QStringLiteral("visibility"));
        // Reached from the keyboard too: Space works it.
        eye->setFocus(Qt::TabFocusReason);
        QTest::keyClick(eye, Qt::Key_Space);
        QCOMPARE(passwordEdit()->echoMode(), QLineEdit::Normal);
    }

    void validationRunsOnlyOnPress_data() {
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("userNameMessage");
        QTest::addColumn<bool>("passwordMessage");
        // At least one field is empty in each row, so no press here may lead to a request.
        QTest::newRow("both empty") << QString() << QString() << true << true;
        QTest::newRow("no password") << QStringLiteral("jdupont") << QString() << false << true;
        // Only an empty text counts as missing: the three spaces bring no message, and it is the
        // empty password that stops the sign-in.
        QTest::newRow("spaces as user name") << QStringLiteral("   ") << QString() << false << true;
        QTest::newRow("no user name") << QString() << QStringLiteral("x") << true << false;
    }

    void validationRunsOnlyOnPress() {
        QFETCH(QString, userName);
        QFETCH(QString, password);
        QFETCH(bool, userNameMessage);
        QFETCH(bool, passwordMessage);
        // Typing and erasing validates nothing.
        type(QStringLiteral("a"), QStringLiteral("b"));
        type(userName, password);
        QVERIFY(!field("userNameField")->hasError());
        QVERIFY(!field("passwordField")->hasError());

        press();

        QCOMPARE(field("userNameField")->errorText(),
                 userNameMessage ? QStringLiteral("Veuillez entrer votre nom d'utilisateur")
                                 : QString());
        QCOMPARE(field("passwordField")->errorText(),
                 passwordMessage ? QStringLiteral("Veuillez entrer votre mot de passe")
                                 : QString());
        QVERIFY(!auth->isLoading());
        // Gives a sign-in that was merely queued the chance to start before the requests are
        // counted.
        QCoreApplication::processEvents();
        QCOMPARE(signInRequests(*world), 0);
    }

    void returnKeyDoesNotSignIn() {
        type(QStringLiteral("jdupont"), QStringLiteral("Mot-de-passe-1"));
        QTest::keyClick(passwordEdit(), Qt::Key_Return);
        QTest::keyClick(userNameEdit(), Qt::Key_Return);
        QVERIFY(!auth->isLoading());
        QCOMPARE(signInRequests(*world), 0);
    }

    void spacesAreSentAsTyped() {
        // One space is enough to pass the form's check, so the server receives it and is the one
        // to refuse, with 403.
        type(QStringLiteral(" "), QStringLiteral(" "));
        press();
        QVERIFY(!field("userNameField")->hasError());
        QVERIFY(!field("passwordField")->hasError());
        waitForSignInEnd();
        QCOMPARE(signInRequests(*world), 1);
        QCOMPARE(errorLine()->text(),
                 QStringLiteral("Exception: Échec de l'authentification: 403"));
        // The typed texts stay in the fields.
        QCOMPARE(userNameEdit()->text(), QStringLiteral(" "));
        QCOMPARE(passwordEdit()->text(), QStringLiteral(" "));
    }

    void failureShowsOnTheErrorLineAndStoresNothing_data() {
        // The enum travels as an int, which test data can hold without a metatype declaration, and
        // is cast back in the test.
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("expected");
        QTest::newRow("wrong password (403)")
            << int(Failure::WrongPassword)
            << QStringLiteral("Exception: Échec de l'authentification: 403");
        // An empty expected text means that the wording is left open: the test then asks for some
        // message that does not start with "Exception:".
        QTest::newRow("world server unreachable") << int(Failure::Unreachable) << QString();
        QTest::newRow("certificate of another authority")
            << int(Failure::ForeignCertificate) << QString();
    }

    void failureShowsOnTheErrorLineAndStoresNothing() {
        QFETCH(int, failure);
        QFETCH(QString, expected);
        cause(Failure(failure));
        // The other failures use the account's right password, so a refusal of the password cannot
        // be taken for them.
        type(QStringLiteral("jdupont"), Failure(failure) == Failure::WrongPassword
                                            ? QStringLiteral("faux")
                                            : QStringLiteral("Mot-de-passe-1"));
        press();
        waitForSignInEnd();

        QVERIFY(errorLine()->isVisible());
        QCOMPARE(errorLine()->text(), auth->error().value_or(QString()));
        if (!expected.isEmpty()) {
            QCOMPARE(errorLine()->text(), expected);
        } else {
            QVERIFY(!errorLine()->text().isEmpty());
            QVERIFY(!errorLine()->text().startsWith(QStringLiteral("Exception:")));
        }
        QVERIFY(errorLine()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        QVERIFY(errorLine()->alignment().testFlag(Qt::AlignHCenter));
        QVERIFY(button()->isEnabled());
        QVERIFY(!accountStored());
    }

    void whileSigningInTheLineHidesAndTheButtonWaits() {
        // A first failure fills the error line, so that the next press has something to hide.
        type(QStringLiteral("jdupont"), QStringLiteral("faux"));
        press();
        waitForSignInEnd();
        QVERIFY(errorLine()->isVisible());

        // Without the server the second attempt fails as well, but with another message than the
        // first.
        world->stop();
        press();
        // Nothing waits between the press and these checks, so they see the state that the click
        // itself has set.
        QVERIFY(auth->isLoading());
        QVERIFY(!errorLine()->isVisible());
        QVERIFY(!button()->isEnabled());
        QVERIFY(button()->isBusy());
        QVERIFY(button()->text().isEmpty());
        QVERIFY(button()->indicator()->isVisible());
        QCOMPARE(button()->indicator()->color(), theme::scheme().onPrimary);

        waitForSignInEnd();
        QVERIFY(errorLine()->isVisible());
        // "refused" is not in the 403 message, so the line shows the second failure and not the
        // first one again.
        QVERIFY(errorLine()->text().contains(QStringLiteral("refused")));
        QVERIFY(button()->isEnabled());
        QCOMPARE(button()->text(), QStringLiteral("Se connecter"));
    }
};

TALVORA_GUI_TEST_MAIN(TestLoginScreen)
#include "login_screen_test.moc"
