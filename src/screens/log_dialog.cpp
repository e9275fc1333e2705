#include "log_dialog.h"

#include "theme/theme.h"
#include "widgets/turn_budget.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

constexpr qsizetype sliceSize = 16 * 1024;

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

    view_ = new QPlainTextEdit(this);
    view_->setObjectName(QStringLiteral("logText"));
    view_->setReadOnly(true);
    // A read-only view has nothing to undo: no undo record for each slice.
    view_->document()->setUndoRedoEnabled(false);
    view_->setLineWrapMode(QPlainTextEdit::NoWrap);
    view_->setProperty("role", QStringLiteral("log"));
    view_->setFont(theme::monospaceFont(10));
    view_->setFixedHeight(500);
    body()->addWidget(view_);

    QPushButton* close = addAction(QStringLiteral("Fermer"), QStringLiteral("text"));
    close->setObjectName(QStringLiteral("logCloseButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    if (parent) {
        resize(std::max(480, parent->window()->width() - 96), sizeHint().height());
    }
    fill(text);
}

QCoro::Task<> LogDialog::fill(QString text) {
    const QPointer<LogDialog> self(this);
    QTextCursor cursor(view_->document());
    TurnBudget budget;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype size = std::min(sliceSize, text.size() - start);
        // A slice never splits a character written as a surrogate pair.
        if (text.at(start + size - 1).isHighSurrogate() && start + size < text.size()) {
            ++size;
        }
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text.mid(start, size));
        start += size;
        if (budget.spent()) {
            co_await budget.nextTurn();
            if (!self) {
                co_return;
            }
        }
    }
    view_->moveCursor(QTextCursor::Start);
    filled_ = true;
    emit filledIn();
}
