#include "log_dialog.h"

#include "theme/theme.h"
#include "widgets/components/log_view.h"
#include "widgets/components/turn_budget.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Characters cut into lines between two looks at the turn's budget.
constexpr qsizetype sliceSize = qsizetype{64} * 1024;

} // namespace

LogDialog::LogDialog(const QString& path, const QString& text, QWidget* parent)
    : MaterialDialog(parent) {
    setObjectName(QStringLiteral("logDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setTitle(QStringLiteral("Logs"));

    auto* pathLabel = new QLabel(path, this);
    pathLabel->setObjectName(QStringLiteral("logPath"));
    pathLabel->setFont(theme::font(theme::TypeStyle::BodySmall));
    pathLabel->setProperty("role", QStringLiteral("secondary"));
    pathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pathLabel->setWordWrap(true);
    pathLabel->setVisible(!path.isEmpty());
    body()->addWidget(pathLabel);

    view_ = new LogView(this);
    view_->setObjectName(QStringLiteral("logText"));
    view_->setAccessibleName(QStringLiteral("Contenu des logs"));
    view_->setFont(theme::monospaceFont(10));
    view_->setFixedHeight(500);
    body()->addWidget(view_);

    QPushButton* close = addAction(QStringLiteral("Fermer"), QStringLiteral("text"));
    close->setObjectName(QStringLiteral("logCloseButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    if (parent) {
        resize(std::max(480, parent->window()->width() - 96), sizeHint().height());
    }
    view_->setText(text);
    fill();
}

QCoro::Task<> LogDialog::fill() {
    const QPointer<LogDialog> self(this);
    TurnBudget budget;
    // The dialog shows first, on its own turn; its lines follow.
    co_await budget.nextTurn();
    if (!self) {
        co_return;
    }
    while (!view_->indexSome(sliceSize)) {
        if (budget.spent()) {
            co_await budget.nextTurn();
            if (!self) {
                co_return;
            }
        }
    }
    filled_ = true;
    emit filledIn();
}
