#include "home_screen.h"

#include "platform/app_error.h"
#include "providers/auth_provider.h"
#include "theme/theme.h"
#include "widgets/notifications.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QCoro::Task<> signOut(AuthProvider& auth, QPointer<QWidget> screen) {
    try {
        co_await auth.logout();
    } catch (const std::exception& error) {
        if (screen) {
            showNotification(screen, errorText(error), NotificationKind::Failure);
        }
    }
}

} // namespace

HomeScreen::HomeScreen(AuthProvider& auth, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("homeScreen"));
    auto* column = new QVBoxLayout(this);
    column->addStretch();
    auto* signedIn = new QLabel(QStringLiteral("Vous êtes connecté."));
    signedIn->setFont(theme::font(theme::TypeStyle::TitleMedium));
    signedIn->setAlignment(Qt::AlignCenter);
    column->addWidget(signedIn);
    auto* signOutButton = new QPushButton(QStringLiteral("Se déconnecter"));
    signOutButton->setObjectName(QStringLiteral("signOutButton"));
    signOutButton->setProperty("variant", QStringLiteral("text"));
    column->addWidget(signOutButton, 0, Qt::AlignHCenter);
    column->addStretch();
    connect(signOutButton, &QPushButton::clicked, this, [this, &auth] { signOut(auth, this); });
}
