#pragma once

#include <QWidget>

class AuthProvider;

// The signed-in user's screen. This placeholder offers only the sign-out
// until the dashboard takes its place.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    HomeScreen(AuthProvider& auth, QWidget* parent = nullptr);
};
