/*
 * Builds the card as an outer column holding an optional title row above body(), where callers add
 * their content.
 */
#include "card.h"

#include "card_shadow.h"
#include "theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

Card::Card(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("card"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->setSpacing(12);
    body_ = new QVBoxLayout;
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(8);
    outer->addLayout(body_);

    // The radius repeats the 12px of the Card rule in the style sheet; change both together.
    setGraphicsEffect(new CardShadow(12, this));
}

Card::Card(const QString& title, QWidget* parent) : Card(parent) {
    titleRow_ = new QHBoxLayout;
    titleRow_->setContentsMargins(0, 0, 0, 0);
    titleRow_->setSpacing(8);
    titleLabel_ = new QLabel(title, this);
    titleLabel_->setObjectName(QStringLiteral("cardTitle"));
    titleLabel_->setFont(theme::boldFont(theme::TypeStyle::TitleMedium));
    titleLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    titleRow_->addWidget(titleLabel_);
    titleRow_->addStretch();
    // The delegated constructor has already installed a QVBoxLayout, so the cast holds.
    static_cast<QVBoxLayout*>(layout())->insertLayout(0, titleRow_);
}
