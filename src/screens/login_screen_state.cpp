/*
 * Keeps the typed texts and the field messages, and reads the sign-in's progress and failure from
 * AuthProvider at each call instead of copying them. The provider's changed is passed on as this
 * object's own, so the screen listens to a single signal. handleLogin() calls login() only after
 * validate() has accepted both texts.
 */
#include "login_screen_state.h"

#include "providers/auth_provider.h"

LoginScreenState::LoginScreenState(AuthProvider& auth, QObject* parent)
    : QObject(parent), auth_(auth) {
    connect(&auth_, &AuthProvider::changed, this, &LoginScreenState::changed);
}

void LoginScreenState::toggleObscurePassword() {
    obscurePassword_ = !obscurePassword_;
    emit changed();
}

bool LoginScreenState::showsError() const {
    return auth_.error() && !auth_.isLoading();
}

QString LoginScreenState::errorText() const {
    // showsError() has to come first: it proves that the optional holds a value before it is read.
    return showsError() ? *auth_.error() : QString();
}

bool LoginScreenState::isSigningIn() const {
    return auth_.isLoading();
}

bool LoginScreenState::validate() {
    // A text of spaces only counts as filled.
    userNameError_ =
        userName_.isEmpty() ? QStringLiteral("Veuillez entrer votre nom d'utilisateur") : QString();
    passwordError_ =
        password_.isEmpty() ? QStringLiteral("Veuillez entrer votre mot de passe") : QString();
    // Signalled on success too, so that the messages of an earlier press disappear.
    emit changed();
    return userNameError_.isEmpty() && passwordError_.isEmpty();
}

QCoro::Task<> LoginScreenState::handleLogin() {
    if (!validate()) {
        co_return;
    }
    co_await auth_.login(userName_, password_);
}
