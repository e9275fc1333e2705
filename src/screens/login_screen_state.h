#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

class AuthProvider;

// What the sign-in screen shows: the two typed texts, whether the password is
// hidden, and the field messages of the last press of the button. Validation
// runs only at that press, never while typing. Signals `changed` to redraw.
class LoginScreenState : public QObject {
    Q_OBJECT
public:
    explicit LoginScreenState(AuthProvider& auth, QObject* parent = nullptr);

    AuthProvider& auth() const { return auth_; }

    const QString& userName() const { return userName_; }
    const QString& password() const { return password_; }
    void setUserName(const QString& text) { userName_ = text; }
    void setPassword(const QString& text) { password_ = text; }

    bool obscurePassword() const { return obscurePassword_; }
    void toggleObscurePassword();

    // Empty while the field passed the last validation (or none ran yet).
    const QString& userNameError() const { return userNameError_; }
    const QString& passwordError() const { return passwordError_; }

    // The error line: the sign-in failure, shown only while no sign-in runs.
    bool showsError() const;
    QString errorText() const;
    // While a sign-in runs the button is disabled and shows its indicator.
    bool isSigningIn() const;

    // The button: validates both fields, then signs in with the texts exactly
    // as typed and waits for the end of the sign-in.
    QCoro::Task<> handleLogin();

signals:
    void changed();

private:
    bool validate();

    AuthProvider& auth_;
    QString userName_;
    QString password_;
    bool obscurePassword_ = true;
    QString userNameError_;
    QString passwordError_;
};
