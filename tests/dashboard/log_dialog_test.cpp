// The log dialog on a real file of the simulated machine while the file
// changes under it: it follows what is added, stays at the end unless the
// user scrolled up, survives a rotation and a truncation; its search counts,
// moves between the matches and never holds the window up on a 20 MB log;
// "Copier" copies the selection or everything. The clock that paces the
// following is the test's.
#include "dashboard_waits.h"
#include "screens/log_dialog.h"
#include "screens/log_file.h"
#include "support/gui_test_main.h"
#include "support/installed_clock.h"
#include "support/manual_clock.h"
#include "support/run_task.h"
#include "support/test_machine.h"
#include "widgets/components/log_view.h"
#include "widgets/components/text_field.h"

#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <memory>

using dashboard_waits::settle;
using test_support::InstalledClock;
using test_support::ManualClock;
using namespace std::chrono_literals;

namespace {

// The path as the simulated machine knows it; a QFile needs hostPath(), which gives the file on
// the real disk.
const QString logPath =
    QStringLiteral("C:\\Program Files (x86)\\talvora\\talvora-api\\logs\\errors_and_above.log");

QByteArray numberedLines(int from, int count) {
    QByteArray lines;
    for (int line = from; line < from + count; ++line) {
        lines +=
            "2026-12-15 09:41:03 [ERR] requête " + QByteArray::number(line) + " : délai dépassé\n";
    }
    return lines;
}

} // namespace

class LogDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test_support::TestMachine> machine_;
    std::unique_ptr<InstalledClock<ManualClock>> clock_;
    std::unique_ptr<QWidget> parent_;
    // Owned by parent_: the QPointer turns null when cleanup() deletes the parent.
    QPointer<LogDialog> dialog_;

    // Takes raw bytes, so a test can cut a character in two. The file is closed on return, which
    // flushes the bytes before the next look.
    void append(const QByteArray& bytes) {
        QFile file(machine_->hostPath(logPath));
        QVERIFY(file.open(QIODevice::Append));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    // Hands the dialog the end of the very read that gave its text, so that following takes up
    // where the text stops, then waits until the view is filled.
    LogDialog& open(const QByteArray& content) {
        machine_->writeFile(logPath, content);
        const LogRead read = test_support::runTask(readLogFile(logPath));
        dialog_ = new LogDialog(logPath, read.text, read.end, parent_.get());
        dialog_->open();
        settle([this] { return dialog_->isFilled(); });
        return *dialog_;
    }

    LogView& view() const { return *dialog_->findChild<LogView*>(QStringLiteral("logText")); }
    QString countText() const {
        return dialog_->findChild<QLabel*>(QStringLiteral("logSearchCount"))->text();
    }
    QLineEdit& searchEdit() const {
        return *dialog_->findChild<TextField*>(QStringLiteral("logSearchField"))->edit();
    }

    // One look of the dialog at its file; true when it changed the view.
    bool look(int patience = 10000) {
        // The spy must listen before the clock moves, or a signal sent during advance() would be
        // missed.
        QSignalSpy followed(dialog_.data(), &LogDialog::followed);
        (*clock_)->advance(LogDialog::followPeriod);
        return settle([&] { return !followed.isEmpty(); }, patience);
    }
    // A look that should change nothing: it has its moment, no more.
    bool lookChangesNothing() { return !look(300); }

    void search(const QString& text) {
        searchEdit().setText(text);
        QVERIFY(settle([this] { return !dialog_->isSearching(); }));
    }

    // Also true when the whole text fits and both values are 0, so a scrolling test must check
    // that the maximum is above 0.
    bool atTheEnd() const {
        return view().verticalScrollBar()->value() == view().verticalScrollBar()->maximum();
    }

private slots:
    void init() {
        machine_ = std::make_unique<test_support::TestMachine>();
        clock_ = std::make_unique<InstalledClock<ManualClock>>();
        parent_ = std::make_unique<QWidget>();
        parent_->resize(900, 900);
        parent_->show();
    }

    // The parent goes first and takes the dialog with it, while the clock and the file it follows
    // are still there.
    void cleanup() {
        parent_.reset();
        clock_.reset();
        machine_.reset();
    }

    void followsTheFileThroughGrowthRotationAndTruncation() {
        open("ligne 1\n");
        const QString rotated = machine_->hostPath(logPath + QStringLiteral(".1"));

        append("ligne 2\n");
        QVERIFY(look());
        QCOMPARE(view().text(), QStringLiteral("ligne 1\nligne 2\n"));

        // Rotated: the file renamed away, a new one under the name.
        QVERIFY(QFile::rename(machine_->hostPath(logPath), rotated));
        // With no file under the name, the dialog keeps the old text and reports no change.
        QVERIFY(lookChangesNothing());
        QCOMPARE(view().text(), QStringLiteral("ligne 1\nligne 2\n"));
        machine_->writeFile(logPath, "ligne 3, après la rotation\n");
        QVERIFY(look());
        QCOMPARE(view().text(), QStringLiteral("ligne 3, après la rotation\n"));

        // Rotated again, the new file already longer than the old one.
        QVERIFY(QFile::remove(rotated));
        QVERIFY(QFile::rename(machine_->hostPath(logPath), rotated));
        machine_->writeFile(logPath, numberedLines(0, 3));
        // The old file was 28 bytes and the new one is 168, so a size that grew must not pass for
        // added text: the view is replaced, not extended.
        QVERIFY(look());
        QCOMPARE(view().text(), QString::fromUtf8(numberedLines(0, 3)));

        // Truncated, then written again.
        machine_->writeFile(logPath, {});
        QVERIFY(look());
        QCOMPARE(view().text(), QString());
        append("ligne 5\n");
        QVERIFY(look());
        QCOMPARE(view().text(), QStringLiteral("ligne 5\n"));

        // A character that the API has not finished writing waits for its end.
        const QByteArray accent = QStringLiteral("é").toUtf8();
        // "é" is the bytes C3 A9 and only C3 is written here. The view shows "rés" without it; A9
        // then comes with "eau" and the pair reads as one letter.
        append("rés" + accent.left(1));
        QVERIFY(look());
        QCOMPARE(view().text(), QStringLiteral("ligne 5\nrés"));
        append(accent.mid(1) + "eau\n");
        QVERIFY(look());
        QCOMPARE(view().text(), QStringLiteral("ligne 5\nréséeau\n"));
    }

    void theViewStaysAtTheEndUnlessScrolledUp() {
        open(numberedLines(0, 2000));
        QVERIFY(atTheEnd());
        QVERIFY(view().verticalScrollBar()->maximum() > 0);

        append(numberedLines(2000, 10));
        QVERIFY(look());
        QVERIFY(atTheEnd());

        QTest::keyClick(&view(), Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(view().verticalScrollBar()->value(), 0);
        append(numberedLines(2010, 10));
        QVERIFY(look());
        QCOMPARE(view().verticalScrollBar()->value(), 0);

        QTest::keyClick(&view(), Qt::Key_End, Qt::ControlModifier);
        const int before = view().verticalScrollBar()->maximum();
        append(numberedLines(2020, 10));
        QVERIFY(look());
        // The scroll bar counts in lines, so ten new lines raise its maximum by exactly 10.
        QCOMPARE(view().verticalScrollBar()->maximum(), before + 10);
        QVERIFY(atTheEnd());
    }

    void theSearchCountsAndMovesBetweenTheMatches() {
        open("ok\nÉchec A\nok\nvoici un échec B\nÉCHEC C\n");

        search(QStringLiteral("échec"));
        // Case is ignored, accented capitals included: "Échec", "échec" and "ÉCHEC" all match.
        QCOMPARE(view().matchCount(), qsizetype(3));
        QCOMPARE(countText(), QStringLiteral("1 sur 3"));

        auto* next = dialog_->findChild<QToolButton*>(QStringLiteral("logSearchNext"));
        auto* previous = dialog_->findChild<QToolButton*>(QStringLiteral("logSearchPrevious"));
        // Seven characters are the word, a space and the letter that tells the occurrences apart.
        QCOMPARE(view().text().mid(view().matchStart(0), 7), QStringLiteral("Échec A"));
        QCOMPARE(view().text().mid(view().matchStart(2), 7), QStringLiteral("ÉCHEC C"));
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(countText(), QStringLiteral("2 sur 3"));
        // The label counts from 1, currentMatch() from 0. From here Return goes to 3, next wraps
        // to 1, previous wraps back to 3 and Shift+Return steps to 2.
        QCOMPARE(view().currentMatch(), qsizetype(1));
        QTest::keyClick(&searchEdit(), Qt::Key_Return);
        QCOMPARE(countText(), QStringLiteral("3 sur 3"));
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(countText(), QStringLiteral("1 sur 3"));
        QTest::mouseClick(previous, Qt::LeftButton);
        QCOMPARE(countText(), QStringLiteral("3 sur 3"));
        QTest::keyClick(&searchEdit(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(countText(), QStringLiteral("2 sur 3"));

        // What the API adds is searched as it comes.
        append("nouvel échec D\n");
        QVERIFY(look());
        QVERIFY(settle([this] { return !dialog_->isSearching(); }));
        // The total grows while the current match stays the second.
        QCOMPARE(countText(), QStringLiteral("2 sur 4"));

        search(QStringLiteral("échec Z"));
        QCOMPARE(countText(), QStringLiteral("Aucun résultat"));
        QVERIFY(!next->isEnabled());
        // An empty search leaves the label empty, unlike a search that finds nothing.
        search(QString());
        QCOMPARE(countText(), QString());
    }

    // The search goes through 20 MB a slice at a time: it has not ended when
    // the typing returns, and the loop turns (a timer fires) before it ends.
    // How long a turn lasts is the benchmark's figure.
    void aSearchOfA20MegabyteLogLeavesTheWindowAnswering() {
        QByteArray log;
        // The shift binds before the comparison: the limit is 20,971,520 bytes. At 56 to 61 bytes
        // a line that takes about 346,000 lines, so the number 250000 searched below is there,
        // once.
        for (int line = 0; log.size() < 20 << 20; line += 1000) {
            log += numberedLines(line, 1000);
        }
        open(log);
        int turns = 0;
        QTimer turnsCounter;
        connect(&turnsCounter, &QTimer::timeout, this, [&turns] { ++turns; });
        // An interval of 0 fires as the event loop turns. Started after open(), it does not count
        // the filling of the view.
        turnsCounter.start(0);

        // Set directly, because search() would wait for the end and the running search could not
        // be seen.
        searchEdit().setText(QStringLiteral("requête 250000 :"));
        QVERIFY(dialog_->isSearching());
        QVERIFY(settle([this] { return !dialog_->isSearching(); }, 60000));

        QVERIFY2(turns >= 2, qPrintable(QString::number(turns)));
        QCOMPARE(countText(), QStringLiteral("1 sur 1"));
    }

    void copyTakesTheSelectionOrEverything() {
        const QByteArray content = numberedLines(0, 20);
        open(content);
        auto* copy = dialog_->findChild<QPushButton*>(QStringLiteral("logCopyButton"));
        // A known text, so that a click that copies nothing cannot pass on what the clipboard held
        // before.
        QGuiApplication::clipboard()->setText(QStringLiteral("avant"));

        QTest::mouseClick(copy, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf8(content));

        QTest::keyClick(&view(), Qt::Key_Home, Qt::ControlModifier);
        // One advance serves for every column, which holds for a fixed-pitch font.
        const qreal column = QFontMetricsF(view().font()).horizontalAdvance(QLatin1Char('M'));
        const int middle = view().fontMetrics().lineSpacing() / 2;
        QTest::mousePress(view().viewport(), Qt::LeftButton, {}, QPoint(1, middle));
        // Built by hand to carry the left button as held, which makes the move a drag. A quarter
        // past the tenth column is nearest the boundary after ten characters, so the selection is
        // the date alone.
        QMouseEvent move(QEvent::MouseMove, QPoint(qRound(10.25 * column), middle),
                         view().viewport()->mapToGlobal(QPoint(qRound(10.25 * column), middle)),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(view().viewport(), &move);
        QTest::mouseRelease(view().viewport(), Qt::LeftButton, {},
                            QPoint(qRound(10.25 * column), middle));
        QTest::mouseClick(copy, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("2026-12-15"));
    }
};

TALVORA_GUI_TEST_MAIN(LogDialogTest)
#include "log_dialog_test.moc"
