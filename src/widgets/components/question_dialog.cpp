/*
 * Asks a yes or no question in a modal dialog and hands the answer to a waiting coroutine.
 * Buttons, Escape and destruction all end in answerOnce(), whose signal passes through a relay in
 * the coroutine to resume it. An answer stored beforehand skips the dialog altogether.
 */
#include "question_dialog.h"

#include "theme/theme.h"

#include <QCoroSignal>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

namespace {

// Lives in the asking coroutine, so that the answer reaches it even when the
// dialog is already gone by the time the answer is delivered.
class AnswerRelay : public QObject {
    Q_OBJECT
signals:
    void answered(bool yes);
};

// One slot for the whole process: a second stored answer overwrites one not yet taken.
std::optional<bool>& nextAnswer() {
    static std::optional<bool> answer;
    return answer;
}

} // namespace

QuestionDialog::QuestionDialog(QWidget* parent, const QString& title, const QString& text,
                               const QString& yesLabel, const QString& noLabel)
    : MaterialDialog(parent) {
    setObjectName(QStringLiteral("questionDialog"));
    setTitle(title);
    auto* message = new QLabel(text, this);
    message->setObjectName(QStringLiteral("questionText"));
    message->setProperty("role", QStringLiteral("secondary"));
    message->setWordWrap(true);
    body()->addWidget(message);

    QPushButton* no = addAction(noLabel);
    no->setObjectName(QStringLiteral("questionNo"));
    QPushButton* yes = addAction(yesLabel);
    yes->setObjectName(QStringLiteral("questionYes"));
    connect(no, &QPushButton::clicked, this, &QDialog::reject);
    connect(yes, &QPushButton::clicked, this, &QDialog::accept);
    // Escape and the close button reject: both answer no.
    connect(this, &QDialog::finished, this,
            [this](int result) { answerOnce(result == QDialog::Accepted); });
}

// Covers a dialog destroyed without finishing, for example with its parent; without this the
// asking coroutine would wait forever.
QuestionDialog::~QuestionDialog() {
    answerOnce(false);
}

void QuestionDialog::answerOnce(bool yes) {
    if (!hasAnswered_) {
        // Set before the signal, so that a slot which closes or deletes the dialog cannot cause a
        // second answer.
        hasAnswered_ = true;
        emit answered(yes);
    }
}

void QuestionDialog::answerNextWith(bool answer) {
    nextAnswer() = answer;
}

std::optional<bool> QuestionDialog::takeNextAnswer() {
    // Empties the slot as it reads it, so a stored answer serves one question only.
    return std::exchange(nextAnswer(), {});
}

QCoro::Task<bool> askQuestion(QWidget* parent, QString title, QString text, QString yesLabel,
                              QString noLabel) {
    if (const std::optional<bool> answer = QuestionDialog::takeNextAnswer()) {
        co_return *answer;
    }
    auto* dialog = new QuestionDialog(parent, title, text, yesLabel, noLabel);
    // The dialog deletes itself once closed, so nothing after the wait may use the pointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    AnswerRelay relay;
    QObject::connect(dialog, &QuestionDialog::answered, &relay, &AnswerRelay::answered);
    dialog->show();
    const bool yes = co_await qCoro(&relay, &AnswerRelay::answered);
    co_return yes;
}

#include "question_dialog.moc"
