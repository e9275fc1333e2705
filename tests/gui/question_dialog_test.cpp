/*
 * Checks that askQuestion() answers true for the yes button and false for the other ways tested of
 * leaving its dialog. runTask() does not return before the question is settled, so each test
 * queues its reaction on a zero timer first, and the event loop runs it while the question is
 * pending. An answer can also be given in advance with QuestionDialog::answerNextWith(), and then
 * no dialog may appear.
 */
#include "support/gui_test_main.h"
#include "support/run_task.h"
#include "widgets/components/question_dialog.h"

#include <QPushButton>

using test_support::runTask;

namespace {

// Finds the dialog by its object name among the top-level widgets, as askQuestion() hands out no
// pointer to it. Hidden ones are skipped, since a closed dialog can exist for a while before it is
// deleted. Returns null when none is open.
QDialog* openQuestion() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("questionDialog") && widget->isVisible()) {
            return qobject_cast<QDialog*>(widget);
        }
    }
    return nullptr;
}

// The ways a question can end; the test table carries them as int.
enum class Reply { Yes, No, Escape, CloseButton, ParentGone };

// Asks, answers the dialog as the user would once it shows, and returns the answer.
bool answerWith(Reply reply, std::unique_ptr<QWidget>& parent) {
    // Has to be queued before the question is asked, because the code after runTask() is reached
    // only once there is an answer. The parent is captured by reference so that the timer can
    // empty the caller's own pointer.
    QTimer::singleShot(0, [&parent, reply] {
        QDialog* dialog = openQuestion();
        QVERIFY(dialog);
        QVERIFY(dialog->isModal());
        switch (reply) {
        case Reply::Yes:
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("questionYes")),
                              Qt::LeftButton);
            break;
        case Reply::No:
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("questionNo")),
                              Qt::LeftButton);
            break;
        case Reply::Escape:
            QTest::keyClick(dialog, Qt::Key_Escape);
            break;
        case Reply::CloseButton:
            dialog->close();
            break;
        case Reply::ParentGone:
            // Destroys the dialog's parent while the question is still pending; the task must
            // nevertheless finish, with false.
            parent.reset();
            break;
        }
    });
    // The question gets a plain pointer, and ownership stays with the caller.
    QWidget* owner = parent.get();
    return runTask(askQuestion(owner, QStringLiteral("Arrêter le service ?"),
                               QStringLiteral("Le service Quorvel sera arrêté."),
                               QStringLiteral("Arrêter"), QStringLiteral("Annuler")),
                   std::chrono::seconds(10));
}

} // namespace

class TestQuestionDialog : public QObject {
    Q_OBJECT

private slots:
    void onlyTheYesButtonSaysYes_data() {
        QTest::addColumn<int>("reply");
        QTest::addColumn<bool>("answer");
        QTest::newRow("yes button") << int(Reply::Yes) << true;
        QTest::newRow("no button") << int(Reply::No) << false;
        QTest::newRow("escape") << int(Reply::Escape) << false;
        QTest::newRow("window's close button") << int(Reply::CloseButton) << false;
        QTest::newRow("parent closed meanwhile") << int(Reply::ParentGone) << false;
    }

    void onlyTheYesButtonSaysYes() {
        QFETCH(int, reply);
        QFETCH(bool, answer);
        auto parent = std::make_unique<QWidget>();
        parent->show();
        QCOMPARE(answerWith(Reply(reply), parent), answer);
        // The answer may arrive before the dialog has disappeared. Waiting here keeps the next
        // row's openQuestion() from finding this one.
        QTRY_VERIFY(openQuestion() == nullptr);
    }

    void dialogShowsItsTexts() {
        auto parent = std::make_unique<QWidget>();
        QTimer::singleShot(0, [] {
            QDialog* dialog = openQuestion();
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Supprimer ?"));
            QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("questionYes"))->text(),
                     QStringLiteral("Oui"));
            QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("questionNo"))->text(),
                     QStringLiteral("Non"));
            // Ends the question so that runTask() can return; a rejected dialog counts as no.
            dialog->reject();
        });
        QVERIFY(!runTask(askQuestion(parent.get(), QStringLiteral("Supprimer ?"),
                                     QStringLiteral("Texte"), QStringLiteral("Oui"),
                                     QStringLiteral("Non"))));
    }

    void preAnsweredQuestionShowsNoDialog_data() {
        QTest::addColumn<bool>("answer");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }

    void preAnsweredQuestionShowsNoDialog() {
        QFETCH(bool, answer);
        QWidget parent;
        // The answer is static and serves once: askQuestion() takes it, so takeNextAnswer() has
        // nothing left to give at the end.
        QuestionDialog::answerNextWith(answer);
        bool sawDialog = false;
        // Looks for a dialog from the event loop, at the moment the other tests would answer one.
        QTimer::singleShot(0, [&sawDialog] { sawDialog = openQuestion() != nullptr; });
        QCOMPARE(runTask(askQuestion(&parent, QStringLiteral("?"), QString(), QStringLiteral("Oui"),
                                     QStringLiteral("Non"))),
                 answer);
        QVERIFY(!sawDialog);
        // Only the next question was answered.
        QVERIFY(!QuestionDialog::takeNextAnswer());
    }
};

TALVORA_GUI_TEST_MAIN(TestQuestionDialog)
#include "question_dialog_test.moc"
