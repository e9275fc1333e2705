/*
 * Builds the sign-in card and ties it to a LoginScreenState, which holds the input, the errors and
 * the progress. Typing and clicks go to the state; its changed signal comes back to render, which
 * sets the widgets again from the state's current values. The screen itself decides nothing about
 * the sign-in and keeps only whether it has already given the focus.
 */
#include "login_screen.h"

#include "login_screen_state.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "widgets/components/accessibility.h"
#include "widgets/components/card.h"
#include "widgets/components/progress_button.h"
#include "widgets/components/reading_order.h"
#include "widgets/components/text_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int cardWidth = 400;

} // namespace

// The state is a child of the screen and is deleted with it. It is made in the initialiser list
// because the connections and the first render at the end need it.
LoginScreen::LoginScreen(AuthProvider& auth, QWidget* parent)
    : QWidget(parent), state_(new LoginScreenState(auth, this)) {
    setObjectName(QStringLiteral("loginScreen"));
    const ColorScheme& s = theme::scheme();

    // Made without a parent, like most widgets here: adding it to the page's layout gives it one,
    // and the scroll area in turn takes the page.
    auto* card = new Card;
    card->setObjectName(QStringLiteral("loginCard"));
    card->setFixedWidth(cardWidth);
    QVBoxLayout* body = card->body();
    body->setContentsMargins(8, 16, 8, 8);
    body->setSpacing(16);

    body->addWidget(theme::iconLabel(QStringLiteral("lock"), s.primary, 64), 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("Authentification"));
    title->setObjectName(QStringLiteral("loginTitle"));
    title->setFont(theme::font(theme::TypeStyle::HeadlineSmall));
    title->setAlignment(Qt::AlignCenter);
    body->addWidget(title);

    userName_ = new TextField(QStringLiteral("Nom d'utilisateur"), QStringLiteral("person"));
    userName_->setObjectName(QStringLiteral("userNameField"));
    userName_->edit()->setObjectName(QStringLiteral("userNameEdit"));
    body->addWidget(userName_);

    password_ = new TextField(QStringLiteral("Mot de passe"), QStringLiteral("lock"));
    password_->setObjectName(QStringLiteral("passwordField"));
    password_->edit()->setObjectName(QStringLiteral("passwordEdit"));
    eye_ = new QToolButton;
    eye_->setObjectName(QStringLiteral("passwordVisibility"));
    eye_->setIconSize(QSize(24, 24));
    eye_->setCursor(Qt::PointingHandCursor);
    password_->setTrailingWidget(eye_);
    body->addWidget(password_);

    error_ = new QLabel;
    error_->setObjectName(QStringLiteral("loginError"));
    error_->setProperty("role", QStringLiteral("error"));
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    // Lets the user select the message and copy it.
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->addWidget(error_);

    button_ = new ProgressButton(QStringLiteral("Se connecter"));
    button_->setObjectName(QStringLiteral("loginButton"));
    button_->setAutoDefault(false);
    body->addWidget(button_);

    // The card stays centered; the page scrolls when the window is smaller.
    auto* page = new QWidget;
    auto* centering = new QVBoxLayout(page);
    centering->setContentsMargins(24, 24, 24, 24);
    // This stretch and the one after the card share the spare height equally, which centers the
    // card vertically.
    centering->addStretch();
    centering->addWidget(card, 0, Qt::AlignHCenter);
    centering->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("loginScroll"));
    // The page grows to fill the visible area. Without this it would keep its own preferred size,
    // and the stretches would have no spare height to share.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A scroll area takes the focus by default; this keeps Tab from stopping on it on its way to
    // the fields.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(page);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // The text travels one way, from the field to the state. As render does not write it back,
    // typing neither moves the cursor nor sets off another textChanged.
    connect(userName_->edit(), &QLineEdit::textChanged, state_, &LoginScreenState::setUserName);
    connect(password_->edit(), &QLineEdit::textChanged, state_, &LoginScreenState::setPassword);
    connect(eye_, &QToolButton::clicked, state_, &LoginScreenState::toggleObscurePassword);
    connect(button_, &QPushButton::clicked, state_, [this] { state_->handleLogin(); });
    connect(state_, &LoginScreenState::changed, this, &LoginScreen::render);
    // The signal has not been raised yet, so this first call gives the eye its icon and tooltip
    // and sets whether the error line is visible.
    render();
    followReadingOrder(this);
}

// The screen opens ready for typing the user name.
void LoginScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A screen can be shown more than once, for instance after being hidden. Only the first time
    // moves the focus, so that a later one does not take the cursor away from the password field.
    if (!focusGiven_) {
        focusGiven_ = true;
        userName_->edit()->setFocus(Qt::OtherFocusReason);
    }
}

// Goes over every widget that depends on the state whatever has changed, so a new state value
// shown on screen needs only a line here, provided that its setter raises changed.
void LoginScreen::render() {
    const ColorScheme& s = theme::scheme();
    userName_->setErrorText(state_->userNameError());
    password_->setErrorText(state_->passwordError());
    password_->edit()->setEchoMode(state_->obscurePassword() ? QLineEdit::Password
                                                             : QLineEdit::Normal);
    // An open eye while the text is hidden, a struck-through one while it shows.
    const QString eyeIcon =
        state_->obscurePassword() ? QStringLiteral("visibility") : QStringLiteral("visibility_off");
    eye_->setIcon(theme::icon(eyeIcon, s.onSurfaceVariant));
    setIconControlText(eye_, state_->obscurePassword() ? QStringLiteral("Afficher le mot de passe")
                                                       : QStringLiteral("Masquer le mot de passe"));
    error_->setText(state_->errorText());
    // A hidden label takes no room in the layout, so the button moves up when there is no error.
    error_->setVisible(state_->showsError());
    button_->setBusy(state_->isSigningIn());
}
