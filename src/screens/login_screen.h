#pragma once

#include <QWidget>

class AuthProvider;
class LoginScreenState;
class ProgressButton;
class QLabel;
class QToolButton;
class TextField;

// The sign-in screen: one centered card, scrollable when the window is too
// small, with the lock icon, the title, the two fields, the error line and the
// button. It renders from LoginScreenState.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    LoginScreen(AuthProvider& auth, QWidget* parent = nullptr);

    LoginScreenState& state() const { return *state_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();

    LoginScreenState* state_;
    TextField* userName_;
    TextField* password_;
    QToolButton* eye_;
    QLabel* error_;
    ProgressButton* button_;
    bool focusGiven_ = false;
};
