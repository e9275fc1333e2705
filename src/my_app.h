#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

class AppWithVersion;
class AuthProvider;

// The application root and its main window. It owns the one AuthProvider and
// shows, above the version footer, the screen that the sign-in state asks
// for: a waiting page until the stored sign-in is checked, then HomeScreen or
// LoginScreen. Pages pushed over it cover the whole window, footer included.
class MyApp : public QWidget {
    Q_OBJECT
public:
    explicit MyApp(QWidget* parent = nullptr);
    ~MyApp() override;

    AuthProvider& auth() const { return *auth_; }
    // The root screen shown now: the waiting page, HomeScreen or LoginScreen.
    QWidget* rootScreen() const { return rootScreen_; }
    AppWithVersion* root() const { return root_; }

    // Shows `page` over the whole window until it is closed (hidden or deleted),
    // then what was under it shows again. The window owns the page and deletes
    // it once hidden.
    void pushPage(QWidget* page);
    // The page on top, or null when the root shows.
    QWidget* topPage() const;
    // The MyApp of the window that `widget` belongs to (through the dialogs'
    // parents); null outside one.
    static MyApp* of(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class RootKind { Waiting, Home, Login };
    void switchRoot();
    void forgetPage(QWidget* page);

    std::unique_ptr<AuthProvider> auth_;
    std::vector<QPointer<QWidget>> pages_;
    AppWithVersion* root_;
    QWidget* rootSlot_;
    QWidget* rootScreen_ = nullptr;
    RootKind rootKind_ = RootKind::Waiting;
};
