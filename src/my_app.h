#pragma once

#include "screens/page_host.h"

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
class MyApp : public QWidget, public PageHost {
    Q_OBJECT
public:
    explicit MyApp(QWidget* parent = nullptr);
    ~MyApp() override;

    AuthProvider& auth() const { return *auth_; }
    // The root screen shown now: the waiting page, HomeScreen or LoginScreen.
    QWidget* rootScreen() const { return rootScreen_; }
    AppWithVersion* root() const { return root_; }

    // The window deletes a page once it is hidden.
    void pushPage(QWidget* page) override;
    // The page on top, or null when the root shows.
    QWidget* topPage() const;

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
