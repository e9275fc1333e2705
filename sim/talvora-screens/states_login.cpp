// The window's states: the sign-in screen and the root's waiting page.
#include "my_app.h"
#include "providers/auth_provider.h"
#include "screen_registry.h"
#include "screen_support.h"
#include "screens/login_screen.h"
#include "services/config_service.h"
#include "widgets/app_with_version.h"
#include "widgets/version_footer.h"

#include <QApplication>
#include <QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Part of the waits in signInWindow() and root-waiting, so that neither window is returned before
// its footer is in place.
bool footerShown(MyApp* app) {
    return app->root()->footer()->isVisible();
}

// The window on the fresh machine, once it shows the sign-in screen.
MyApp* signInWindow() {
    auto* app = new MyApp;
    app->show();
    // Both conditions matter: the root may show another page before the sign-in screen, and the
    // footer is checked apart from it.
    screens::settle(
        [app] { return qobject_cast<LoginScreen*>(app->rootScreen()) && footerShown(app); });
    return app;
}

// QTest types ASCII only, so the password given here must be plain ASCII.
void typeCredentials(MyApp* app, const QString& password) {
    QTest::keyClicks(screens::find<QLineEdit>(app, QStringLiteral("userNameEdit")),
                     QStringLiteral("jdupont"));
    QTest::keyClicks(screens::find<QLineEdit>(app, QStringLiteral("passwordEdit")), password);
}

void pressSignIn(MyApp* app) {
    QTest::mouseClick(screens::find<QPushButton>(app, QStringLiteral("loginButton")),
                      Qt::LeftButton);
}

// Sets *done after the last co_await, so the bool must outlive the coroutine; root-waiting keeps
// it on its stack and waits for it.
QCoro::Task<> storeExpiredSignIn(bool* done) {
    // Starts from the stored configuration and changes only the sign-in fields, so the other
    // settings are saved back as they were read.
    AppConfig config = co_await ConfigService::getAppConfigData();
    config.userId = 42;
    config.userIdentifier = QStringLiteral("jdupont");
    config.userPassword = QStringLiteral("Mot-de-passe-1");
    // A token whose expiry lies in 2001: the start-up check renews it.
    config.userToken = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJleHAiOjEwMDAwMDAwMDB9.c2ln");
    co_await ConfigService::saveConfig(config);
    *done = true;
}

const bool registered = [] {
    registerScreenState(QStringLiteral("login-empty"), [] { return signInWindow(); });

    // Reached from the keyboard: Tab from the user name to the button shows its ring.
    registerScreenState(QStringLiteral("login-keyboard"), [] {
        MyApp* app = signInWindow();
        // QApplication::focusWidget() is null while no window of the application is active, and
        // the key presses below are sent to it.
        QApplication::setActiveWindow(app);
        typeCredentials(app, QStringLiteral("Mot-de-passe-1"));
        // The focus widget is asked for again at each press because Tab moves it. The count of
        // three follows the screen's tab order and has to change with it.
        for (int press = 0; press < 3; ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        return app;
    });

    registerScreenState(QStringLiteral("login-validation"), [] {
        MyApp* app = signInWindow();
        // Pressed with both fields still empty, which brings up the validation messages.
        pressSignIn(app);
        return app;
    });

    registerScreenState(QStringLiteral("login-signing-in"), [] {
        // Set before the window exists, so that the sign-in request gets no answer and the loading
        // state lasts.
        screens::useSilentAccountService();
        MyApp* app = signInWindow();
        typeCredentials(app, QStringLiteral("Mot-de-passe-1"));
        pressSignIn(app);
        screens::settle([app] { return app->auth().isLoading(); });
        return app;
    });

    registerScreenState(QStringLiteral("login-error"), [] {
        MyApp* app = signInWindow();
        // Differs from the password the other states type, so the sign-in is refused.
        typeCredentials(app, QStringLiteral("mauvais mot de passe"));
        pressSignIn(app);
        // An error alone is not enough: the request must also have ended, or the screen could
        // still be drawn as loading.
        screens::settle(
            [app] { return app->auth().error().has_value() && !app->auth().isLoading(); });
        return app;
    });

    registerScreenState(QStringLiteral("root-waiting"), [] {
        screens::useSilentAccountService();
        bool stored = false;
        QCoro::Task<> storing = storeExpiredSignIn(&stored);
        // The expired sign-in must be saved before MyApp is created, because the start-up check
        // works from the stored configuration. With the account service silent, the renewal does
        // not finish and the waiting page stays.
        screens::settle([&stored] { return stored; });
        auto* app = new MyApp;
        app->show();
        screens::settle([app] { return app->auth().isLoading() && footerShown(app); });
        return app;
    });
    return true;
}();

} // namespace
