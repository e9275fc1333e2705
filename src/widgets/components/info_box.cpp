/*
 * Builds a tinted box as one row: an icon, a column of two labels that takes the spare width, and
 * a button added at the end when setAction() is first called. The constructor creates everything
 * but the button, which stays null until then; setLines() and setFirstLineBold() only change
 * texts, fonts and visibility.
 */
#include "info_box.h"

#include "theme/icons.h"
#include "theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

InfoBox::InfoBox(const QString& iconName, QColor tint, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("infoBox"));
    // The selector names InfoBox because QLabel is a QFrame too: a rule for QFrame would also
    // frame both labels.
    setStyleSheet(QStringLiteral("InfoBox { background: %1; border: 1px solid %2; "
                                 "border-radius: 12px; }")
                      .arg(theme::cssColor(theme::withOpacity(tint, 0.10)),
                           theme::cssColor(theme::withOpacity(tint, 0.40))));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(12);
    row->addWidget(theme::iconLabel(iconName, tint, 24, this), 0, Qt::AlignTop);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    boldLabel_ = new QLabel(this);
    boldLabel_->setObjectName(QStringLiteral("infoBoxBold"));
    boldLabel_->setFont(theme::boldFont(theme::TypeStyle::TitleSmall));
    boldLabel_->setWordWrap(true);
    greyLabel_ = new QLabel(this);
    greyLabel_->setObjectName(QStringLiteral("infoBoxGrey"));
    greyLabel_->setProperty("role", QStringLiteral("secondary"));
    greyLabel_->setFont(theme::font(theme::TypeStyle::BodySmall));
    greyLabel_->setWordWrap(true);
    // Hidden from the start, so that it takes no room before setLines() gives it a text.
    greyLabel_->hide();
    lines->addWidget(boldLabel_);
    lines->addWidget(greyLabel_);
    row->addLayout(lines, 1);
}

void InfoBox::setLines(const QString& boldLine, const QString& greyLine) {
    boldLabel_->setText(boldLine);
    greyLabel_->setText(greyLine);
    greyLabel_->setVisible(!greyLine.isEmpty());
}

void InfoBox::setFirstLineBold(bool bold) {
    boldLabel_->setFont(bold ? theme::boldFont(theme::TypeStyle::TitleSmall)
                             : theme::font(theme::TypeStyle::TitleSmall));
}

QPushButton* InfoBox::setAction(const QString& label) {
    // Made once: later calls only rename it, so connections made on the returned button stay and
    // add up.
    if (!action_) {
        action_ = new QPushButton(this);
        action_->setObjectName(QStringLiteral("infoBoxAction"));
        action_->setProperty("variant", QStringLiteral("text"));
        static_cast<QHBoxLayout*>(layout())->addWidget(action_, 0, Qt::AlignVCenter);
    }
    action_->setText(label);
    return action_;
}

QString InfoBox::boldLine() const {
    return boldLabel_->text();
}
QString InfoBox::greyLine() const {
    return greyLabel_->text();
}
