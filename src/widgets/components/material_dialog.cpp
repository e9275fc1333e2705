#include "material_dialog.h"

#include "theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

MaterialDialog::MaterialDialog(QWidget* parent) : QDialog(parent) {
    setProperty("dialog", true);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(24, 24, 24, 24);
    column_->setSpacing(16);
    setLeastWidth(360);

    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("dialogTitle"));
    title_->setFont(theme::font(theme::TypeStyle::HeadlineSmall));
    title_->setWordWrap(true);
    title_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    title_->hide();
    column_->addWidget(title_);

    body_ = new QVBoxLayout;
    body_->setSpacing(8);
    column_->addLayout(body_, 1);

    actions_ = new QHBoxLayout;
    actions_->setSpacing(8);
    actions_->addStretch();
    column_->addLayout(actions_);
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

// A strut rather than the widget's minimum width: a minimum width of its own
// would stop the layout from keeping the dialog as wide as its contents, and
// a dialog opened on a small screen would cut them off.
void MaterialDialog::setLeastWidth(int width) {
    const QMargins margins = column_->contentsMargins();
    column_->addStrut(width - margins.left() - margins.right());
}
