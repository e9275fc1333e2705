#include "material_dialog.h"

#include "theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

MaterialDialog::MaterialDialog(QWidget* parent) : QDialog(parent) {
    setProperty("dialog", true);
    setMinimumWidth(360);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("dialogTitle"));
    title_->setFont(theme::font(theme::TypeStyle::HeadlineSmall));
    title_->setWordWrap(true);
    title_->hide();
    column->addWidget(title_);

    body_ = new QVBoxLayout;
    body_->setSpacing(8);
    column->addLayout(body_, 1);

    actions_ = new QHBoxLayout;
    actions_->setSpacing(8);
    actions_->addStretch();
    column->addLayout(actions_);
}

void MaterialDialog::setTitle(const QString& title) {
    title_->setText(title);
    title_->setVisible(!title.isEmpty());
    setWindowTitle(title);
}

QString MaterialDialog::title() const {
    return title_->text();
}

QPushButton* MaterialDialog::addAction(const QString& label, const QString& variant) {
    auto* button = new QPushButton(label, this);
    button->setProperty("variant", variant);
    button->setAutoDefault(false);
    actions_->addWidget(button);
    return button;
}
