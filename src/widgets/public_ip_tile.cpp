#include "public_ip_tile.h"

#include "theme/icons.h"
#include "theme/theme.h"
#include "widgets/components/accessibility.h"
#include "widgets/components/circular_progress.h"
#include "widgets/components/notifications.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton* iconButton(const QString& icon, const QString& tooltip, const QString& name,
                        QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(theme::icon(icon, theme::scheme().onSurfaceVariant, 20));
    button->setIconSize(QSize(20, 20));
    setIconControlText(button, tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

PublicIpTile::PublicIpTile(QWidget* parent) : QWidget(parent), state_(new PublicIpTileState(this)) {
    const ColorScheme& scheme = theme::scheme();

    button_ = new QPushButton(this);
    button_->setObjectName(QStringLiteral("publicIpButton"));
    button_->setProperty("variant", QStringLiteral("tonal"));
    button_->setMinimumHeight(40);
    button_->setCursor(Qt::PointingHandCursor);
    buttonIcon_ =
        theme::iconLabel(QStringLiteral("public"), scheme.onSecondaryContainer, 18, button_);
    buttonSpinner_ = new CircularProgress(16, scheme.onSecondaryContainer, button_);
    buttonSpinner_->setAccessibleName(QStringLiteral("Récupération..."));
    buttonLabel_ = new QLabel(button_);
    buttonLabel_->setFont(theme::font(theme::TypeStyle::LabelLarge));
    buttonLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    buttonIcon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* buttonRow = new QHBoxLayout(button_);
    buttonRow->setContentsMargins(16, 0, 24, 0);
    buttonRow->setSpacing(8);
    buttonRow->addStretch();
    buttonRow->addWidget(buttonIcon_);
    buttonRow->addWidget(buttonSpinner_);
    buttonRow->addWidget(buttonLabel_);
    buttonRow->addStretch();

    addressBox_ = new QFrame(this);
    addressBox_->setObjectName(QStringLiteral("publicIpAddressBox"));
    addressBox_->setStyleSheet(
        QStringLiteral("#publicIpAddressBox { border-radius: 8px; background: %1; }")
            .arg(scheme.surfaceContainerHighest.name()));
    address_ = new QLabel(addressBox_);
    address_->setObjectName(QStringLiteral("publicIpAddress"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setBold(true);
    mono.setPixelSize(16);
    address_->setFont(mono);
    address_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* addressRow = new QHBoxLayout(addressBox_);
    addressRow->setContentsMargins(12, 4, 4, 4);
    addressRow->setSpacing(8);
    addressRow->addWidget(theme::iconLabel(QStringLiteral("lan"), scheme.primary, 20, addressBox_));
    addressRow->addWidget(address_, 1);
    QToolButton* copy = iconButton(QStringLiteral("content_copy"), QStringLiteral("Copier l'IP"),
                                   QStringLiteral("publicIpCopy"), addressBox_);
    QToolButton* hide = iconButton(QStringLiteral("close"), QStringLiteral("Masquer"),
                                   QStringLiteral("publicIpHide"), addressBox_);
    addressRow->addWidget(copy);
    addressRow->addWidget(hide);

    errorRow_ = new QWidget(this);
    error_ = new QLabel(errorRow_);
    error_->setObjectName(QStringLiteral("publicIpError"));
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    error_->setWordWrap(true);
    QPalette errorPalette = error_->palette();
    errorPalette.setColor(QPalette::WindowText, theme::statusRed());
    error_->setPalette(errorPalette);
    auto* errorLayout = new QHBoxLayout(errorRow_);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->setSpacing(8);
    errorLayout->addWidget(
        theme::iconLabel(QStringLiteral("error"), theme::statusRed(), 20, errorRow_));
    errorLayout->addWidget(error_, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(button_);
    layout->addWidget(addressBox_);
    layout->addWidget(errorRow_);

    connect(button_, &QPushButton::clicked, state_, [this] { state_->fetchPublicIp(); });
    connect(copy, &QToolButton::clicked, this, &PublicIpTile::copyToClipboard);
    connect(hide, &QToolButton::clicked, state_, &PublicIpTileState::hideIp);
    connect(state_, &PublicIpTileState::changed, this, &PublicIpTile::render);
    render();
}

void PublicIpTile::render() {
    const bool loading = state_->isLoading();
    button_->setEnabled(!loading);
    buttonIcon_->setVisible(!loading);
    buttonSpinner_->setVisible(loading);
    buttonLabel_->setText(loading ? QStringLiteral("Récupération...")
                                  : QStringLiteral("Afficher mon IP publique"));
    // The button's label is a child of its own: the button is named after it.
    button_->setAccessibleName(buttonLabel_->text());
    addressBox_->setVisible(state_->ip().has_value());
    address_->setText(state_->ip().value_or(QString()));
    errorRow_->setVisible(state_->errorMessage().has_value());
    error_->setText(state_->errorMessage().value_or(QString()));
}

void PublicIpTile::copyToClipboard() {
    // Dereferencing an empty optional is undefined, so this test must stay even though render
    // hides the copy button along with the address box when there is no address.
    if (!state_->ip()) {
        return;
    }
    QGuiApplication::clipboard()->setText(*state_->ip());
    // The message appears at the bottom of the main window rather than in the tile, for 2 seconds
    // instead of the default 4.
    showNotification(this, QStringLiteral("IP copiée dans le presse-papiers"),
                     NotificationKind::Success, std::chrono::seconds(2));
}
