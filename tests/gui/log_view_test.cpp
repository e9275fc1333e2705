/*
 * Exercises LogView as a user and a screen reader would: by mouse drags, keys, scroll bars and the
 * accessible text interface. The helpers turn a row and a column into a pixel of the viewport,
 * which works because the font is monospaced and the numbered lines all have the same length, so
 * expected offsets can be computed by multiplication. The view is fed in steps: after setText or
 * appendText, indexSome is repeated until it returns true, and searchSome covers the text piece by
 * piece in the same way.
 */
#include "support/gui_test_main.h"
#include "theme/theme.h"
#include "widgets/components/log_view.h"

#include <QAccessible>
#include <QClipboard>
#include <QScrollBar>

namespace {

// A view on screen, its text cut into lines `slice` characters at a time.
std::unique_ptr<LogView> shownView(const QString& text, qsizetype slice = 1 << 20) {
    auto view = std::make_unique<LogView>();
    view->setFont(theme::monospaceFont(10));
    view->resize(600, 300);
    view->setText(text);
    // Each call works through at most one slice, and true ends the loop. With slices of 7
    // characters this takes many turns.
    while (!view->indexSome(slice)) {
    }
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get())) {
        // Null stands for a window that never got on screen; each test checks the pointer before
        // it uses the view.
        return nullptr;
    }
    return view;
}

int lineHeight(const LogView& view) {
    return view.fontMetrics().lineSpacing();
}

// One letter stands for every column since the font is monospaced. The width stays fractional
// because a rounding error would grow with the column, up to 500,000 of them in one test.
qreal columnWidth(const LogView& view) {
    return QFontMetricsF(view.font()).horizontalAdvance(QLatin1Char('M'));
}

// The point just after `column` on the `row`-th visible line.
QPoint at(const LogView& view, int row, int column) {
    // The quarter column keeps the point clear of the boundary after rounding and still nearer to
    // it than to the next one. With columns of 8 pixels and rows of 20, row 1 and column 6 give x
    // = 50, between 48 and 56, and y = 30, the middle of the row.
    return {qRound((column + 0.25) * columnWidth(view)),
            row * lineHeight(view) + lineHeight(view) / 2};
}

void drag(LogView& view, QPoint from, QPoint to) {
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, from);
    // The move has to carry the left button among the held ones to count as a drag; the button
    // that caused the event is none, as for any move. It is sent directly, so it is handled before
    // the release that follows.
    QMouseEvent move(QEvent::MouseMove, to, view.viewport()->mapToGlobal(to), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(view.viewport(), &move);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, to);
}

QString numberedLines(int count, const QString& lineBreak) {
    QString text;
    for (int line = 0; line < count; ++line) {
        // The number is padded to four digits, so 7 becomes 0007 and each line has 31 characters
        // before its break, up to 9999. Numbering starts at 0, which makes a line's number also
        // its row in an unscrolled view.
        text += QStringLiteral("ligne %1 — Échec de connexion").arg(line, 4, 10, QLatin1Char('0')) +
                lineBreak;
    }
    return text;
}

enum class Direction { At, Before, After };

// Null when the view has no accessible interface or that one offers no text. Qt keeps ownership of
// the interface, so callers must not delete it.
QAccessibleTextInterface* textOf(LogView& view) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&view);
    return accessible ? accessible->textInterface() : nullptr;
}

} // namespace

class LogViewTest : public QObject {
    Q_OBJECT
private slots:
    void aDragSelectsTheCharactersBetweenItsEnds_data() {
        QTest::addColumn<QString>("lineBreak");
        QTest::newRow("unix") << QStringLiteral("\n");
        QTest::newRow("windows") << QStringLiteral("\r\n");
    }
    void aDragSelectsTheCharactersBetweenItsEnds() {
        QFETCH(QString, lineBreak);
        const QString text = numberedLines(50, lineBreak);
        const auto view = shownView(text);
        QVERIFY(view);
        const qsizetype lineLength = text.indexOf(lineBreak) + lineBreak.size();

        drag(*view, at(*view, 1, 6), at(*view, 3, 10));
        // The drag takes the rest of row 1 (lineLength - 6), all of row 2 and 10 characters of row
        // 3, together 2 * lineLength + 4. With "\n" a line is 32 long, so this is offsets 38 to
        // 106; with "\r\n" the break counts for two characters.
        QCOMPARE(view->selectedText(), text.mid(lineLength + 6, 2 * lineLength + 4));

        // Past a line's end is the end of its characters, before its line break.
        drag(*view, at(*view, 2, 0), at(*view, 2, 500));
        QCOMPARE(view->selectedText(),
                 numberedLines(3, lineBreak).mid(2 * lineLength).chopped(lineBreak.size()));
    }

    void theKeyboardCopiesTheSelectionOrTheWholeText() {
        const QString text = numberedLines(20, QStringLiteral("\r\n"));
        const auto view = shownView(text);
        QVERIFY(view);
        QGuiApplication::clipboard()->setText(QStringLiteral("avant"));

        // Nothing is selected yet, so copying must leave the clipboard as it was.
        QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("avant"));

        drag(*view, at(*view, 0, 0), at(*view, 0, 5));
        QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ligne"));

        QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
        // The comparison covers the breaks too: the copy keeps "\r\n" and does not turn it into
        // "\n".
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
    }

    // Cut into lines in pieces or at once, the text shows the same lines,
    // down to the last one, with or without a final line break.
    void theLastLineIsTheSameWhateverTheSlices_data() {
        QTest::addColumn<qsizetype>("slice");
        QTest::addColumn<bool>("finalLineBreak");
        // Seven characters are less than a line, so slices end in the middle of lines and a line
        // has to be put together from several.
        QTest::newRow("tiny slices") << qsizetype(7) << true;
        QTest::newRow("tiny slices, no final break") << qsizetype(7) << false;
        QTest::newRow("at once, no final break") << qsizetype(1 << 20) << false;
    }
    void theLastLineIsTheSameWhateverTheSlices() {
        QFETCH(qsizetype, slice);
        QFETCH(bool, finalLineBreak);
        QString text = numberedLines(400, QStringLiteral("\n")) + QStringLiteral("dernière ligne");
        if (finalLineBreak) {
            text += QLatin1Char('\n');
        }
        const auto view = shownView(text, slice);
        QVERIFY(view);

        QTest::keyClick(view.get(), Qt::Key_End, Qt::ControlModifier);
        // Only whole rows count. A viewport of 290 pixels with lines of 16 has 18 rows, 0 to 17:
        // the last text is then on row 17, or on row 16 when the empty line follows it.
        const int rows = view->viewport()->height() / lineHeight(*view);
        // With a final line break, the last row is the empty line after it.
        const int lastTextRow = rows - (finalLineBreak ? 2 : 1);
        drag(*view, at(*view, lastTextRow, 0), at(*view, lastTextRow, 500));
        QCOMPARE(view->selectedText(), QStringLiteral("dernière ligne"));
    }

    // A line of a megabyte is laid out only around what shows; what shows
    // is still the right part of it.
    void aVeryLongLineSelectsWhereItIsScrolled() {
        QString text;
        // The digits repeat every ten characters, so the selected text shows whether the column is
        // off by a few: from column 500,000 it must read 012345678901.
        for (int number = 0; text.size() < 1024 * 1024; ++number) {
            text += QString::number(number % 10);
        }
        const auto view = shownView(text);
        QVERIFY(view);
        const int column = 500'000;
        const int scrolled = qRound(column * columnWidth(*view));
        view->horizontalScrollBar()->setValue(scrolled);
        // A scroll bar clamps what it is given, so this makes sure that its range really reaches
        // that far before the selection is judged.
        QCOMPARE(view->horizontalScrollBar()->value(), scrolled);

        drag(*view, at(*view, 0, 0), at(*view, 0, 12));
        QCOMPARE(view->selectedText(), text.mid(column, 12));
    }

    // A screen reader goes through the log by lines, words and characters;
    // the text is three lines of 31 characters and their line breaks.
    void aScreenReaderReadsTheTextByLinesAndWords_data() {
        // With their breaks the lines take 32 characters each and start at offsets 0, 32 and 64;
        // the text ends at 96. Offsets below are written as line start plus column.
        QTest::addColumn<int>("offset");
        QTest::addColumn<QAccessible::TextBoundaryType>("boundary");
        QTest::addColumn<Direction>("direction");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("expectedStart");
        const QString line1 = QStringLiteral("ligne 0001 — Échec de connexion\n");
        QTest::newRow("the line under the offset")
            << 32 + 5 << QAccessible::LineBoundary << Direction::At << line1 << 32;
        QTest::newRow("the line before")
            << 32 + 5 << QAccessible::LineBoundary << Direction::Before
            << QStringLiteral("ligne 0000 — Échec de connexion\n") << 0;
        QTest::newRow("the line after")
            << 32 + 5 << QAccessible::LineBoundary << Direction::After
            << QStringLiteral("ligne 0002 — Échec de connexion\n") << 64;
        // Where there is no such piece, start and end are both -1. The check of the end recognises
        // these rows by isNull, so they need QString() and not an empty literal.
        QTest::newRow("nothing before the first line")
            << 3 << QAccessible::LineBoundary << Direction::Before << QString() << -1;
        QTest::newRow("nothing after the last line")
            << 70 << QAccessible::LineBoundary << Direction::After << QString() << -1;
        // Offset 96 is past the last character, yet it belongs to the third line and not to an
        // empty one after its break.
        QTest::newRow("at the very end, the last line")
            << 96 << QAccessible::LineBoundary << Direction::At
            << QStringLiteral("ligne 0002 — Échec de connexion\n") << 64;
        // In each line the word "Échec" takes columns 13 to 17, so column 15 is inside it and
        // column 18 is the space after it. That space is a piece of its own, which the next row
        // expects.
        QTest::newRow("the word under the offset")
            << 32 + 15 << QAccessible::WordBoundary << Direction::At << QStringLiteral("Échec")
            << 32 + 13;
        QTest::newRow("the word after, past the space")
            << 32 + 15 << QAccessible::WordBoundary << Direction::After << QStringLiteral(" ")
            << 32 + 18;
        // Offset 32 opens the second line; the piece before it is the first line's break at 31,
        // which counts as a word by itself.
        QTest::newRow("the last word of the line before")
            << 32 << QAccessible::WordBoundary << Direction::Before << QStringLiteral("\n") << 31;
        QTest::newRow("a character") << 32 + 13 << QAccessible::CharBoundary << Direction::At
                                     << QStringLiteral("É") << 32 + 13;
        QTest::newRow("the whole text")
            << 40 << QAccessible::NoBoundary << Direction::At
            << QStringLiteral("ligne 0000 — Échec de connexion\n") + line1 +
                   QStringLiteral("ligne 0002 — Échec de connexion\n")
            << 0;
    }
    void aScreenReaderReadsTheTextByLinesAndWords() {
        QFETCH(int, offset);
        QFETCH(QAccessible::TextBoundaryType, boundary);
        QFETCH(Direction, direction);
        QFETCH(QString, expected);
        QFETCH(int, expectedStart);
        const auto view = shownView(numberedLines(3, QStringLiteral("\n")));
        QVERIFY(view);
        QAccessibleTextInterface* text = textOf(*view);
        QVERIFY(text);
        QCOMPARE(text->characterCount(), 96);

        // Starting from 0 and not -1 makes the rows without a result fail if the call leaves these
        // untouched.
        int start = 0;
        int end = 0;
        const QString found = direction == Direction::At
                                  ? text->textAtOffset(offset, boundary, &start, &end)
                              : direction == Direction::Before
                                  ? text->textBeforeOffset(offset, boundary, &start, &end)
                                  : text->textAfterOffset(offset, boundary, &start, &end);
        QCOMPARE(found, expected);
        QCOMPARE(start, expectedStart);
        QCOMPARE(end, expected.isNull() ? -1 : expectedStart + int(expected.size()));
    }

    // What the mouse selects, the reader is told; what the reader selects,
    // the view shows and copies; a point on screen and a character's box
    // lead to each other.
    void aScreenReaderSharesTheSelectionAndTheCharactersPlaces() {
        const QString text = numberedLines(50, QStringLiteral("\n"));
        const auto view = shownView(text);
        QVERIFY(view);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view.get());
        QCOMPARE(accessible->role(), QAccessible::EditableText);
        QVERIFY(accessible->state().readOnly);
        QVERIFY(accessible->state().multiLine);
        QAccessibleTextInterface* reader = textOf(*view);
        QVERIFY(reader);

        QCOMPARE(reader->selectionCount(), 0);
        drag(*view, at(*view, 1, 6), at(*view, 1, 10));
        QCOMPARE(reader->selectionCount(), 1);
        int start = 0;
        int end = 0;
        // Row 1, columns 6 to 10, is offsets 38 to 42 of the text. The cursor is expected where
        // the drag ended.
        reader->selection(0, &start, &end);
        QCOMPARE(reader->text(start, end), QStringLiteral("0001"));
        QCOMPARE(reader->cursorPosition(), end);

        // The third line starts at 64, so this range is its "Échec"; the end offset is exclusive.
        reader->setSelection(0, 64 + 13, 64 + 18);
        QCOMPARE(view->selectedText(), QStringLiteral("Échec"));
        reader->removeSelection(0);
        QCOMPARE(reader->selectionCount(), 0);
        QVERIFY(view->selectedText().isEmpty());

        const int lineLength = int(text.indexOf(QLatin1Char('\n'))) + 1;
        for (const int offset : {0, 7, lineLength + 20, 5 * lineLength + 3}) {
            const QRect box = reader->characterRect(offset);
            QVERIFY2(!box.isEmpty(), qPrintable(QString::number(offset)));
            // The point is about a quarter of the width from the box's left edge, so it is nearer
            // to this character's start than to the next one's.
            QCOMPARE(reader->offsetAtPoint(box.center() - QPoint(box.width() / 4, 0)), offset);
        }
        QCOMPARE(reader->offsetAtPoint(view->viewport()->mapToGlobal(QPoint(-5, -5))), -1);

        // A part of the text far below is scrolled into sight when asked for.
        reader->scrollToSubstring(45 * lineLength, 45 * lineLength + 10);
        const QRect far = reader->characterRect(45 * lineLength);
        // characterRect answers in screen coordinates, so the viewport is mapped to the screen
        // before the two are compared.
        QVERIFY(QRect(view->viewport()->mapToGlobal(QPoint(0, 0)), view->viewport()->size())
                    .contains(far.center()));
    }

    // A followed log grows at the end and loses its oldest lines at the
    // start: what shows, the selection and the matches stay on their text.
    void theTextGrowsAtTheEndAndLosesItsStart() {
        const QString text = numberedLines(100, QStringLiteral("\n"));
        const auto view = shownView(text);
        QVERIFY(view);
        view->setSearchText(QStringLiteral("LIGNE 005"));
        QVERIFY(view->searchSome(text.size()));
        QCOMPARE(view->matchCount(), qsizetype(10));
        view->verticalScrollBar()->setValue(50);
        drag(*view, at(*view, 0, 0), at(*view, 0, 10));
        QCOMPARE(view->selectedText(), QStringLiteral("ligne 0050"));

        const QString added = numberedLines(110, QStringLiteral("\n")).mid(text.size());
        view->appendText(added);
        while (!view->indexSome(7)) {
        }
        // Appending leaves the new part unsearched: one character is not enough to finish it, its
        // full length is. Matches found earlier are kept meanwhile.
        QVERIFY(!view->searchSome(1));
        QVERIFY(view->searchSome(added.size()));
        QCOMPARE(view->matchCount(), qsizetype(10));

        const qsizetype lineLength = text.indexOf(QLatin1Char('\n')) + 1;
        view->dropFront(20 * lineLength);

        QVERIFY(view->text().startsWith(QStringLiteral("ligne 0020")));
        // Twenty lines have gone from the front, so the same text is now 20 rows higher: 50
        // becomes 30. Match positions shift in the same way, and the first one is looked up in the
        // shortened text.
        QCOMPARE(view->verticalScrollBar()->value(), 30);
        QCOMPARE(view->selectedText(), QStringLiteral("ligne 0050"));
        QCOMPARE(view->matchCount(), qsizetype(10));
        QCOMPARE(view->text().mid(view->matchStart(0), 9), QStringLiteral("ligne 005"));
        drag(*view, at(*view, 1, 0), at(*view, 1, 10));
        QCOMPARE(view->selectedText(), QStringLiteral("ligne 0051"));
    }
};

// Makes Direction a type that the columns of test data can hold.
Q_DECLARE_METATYPE(Direction)

TALVORA_GUI_TEST_MAIN(LogViewTest)
#include "log_view_test.moc"
