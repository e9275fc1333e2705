#pragma once

#include "material_dialog.h"

#include <QCoroTask>
#include <optional>

// Modal question; true only for the yes button. Escape or the window's close
// button count as no.
QCoro::Task<bool> askQuestion(QWidget* parent, QString title, QString text, QString yesLabel,
                              QString noLabel);

// The dialog of askQuestion: objectName "questionDialog", buttons
// "questionYes" and "questionNo".
class QuestionDialog : public MaterialDialog {
    Q_OBJECT
public:
    QuestionDialog(QWidget* parent, const QString& title, const QString& text,
                   const QString& yesLabel, const QString& noLabel);
    ~QuestionDialog() override;

    // Tests: the next question is answered at once with `answer`, without a dialog.
    static void answerNextWith(bool answer);
    static std::optional<bool> takeNextAnswer();

signals:
    // Emitted once: at the answer, or as no when the dialog goes away unanswered.
    void answered(bool yes);

private:
    void answerOnce(bool yes);

    bool hasAnswered_ = false;
};
