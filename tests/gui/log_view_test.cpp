#include "support/gui_test_main.h"
#include "theme/theme.h"
#include "widgets/components/log_view.h"

#include <QClipboard>
#include <QScrollBar>

namespace {

// A view on screen, its text cut into lines `slice` characters at a time.
std::unique_ptr<LogView> shownView(const QString& text, qsizetype slice = 1 << 20) {
    auto view = std::make_unique<LogView>();
    view->setFont(theme::monospaceFont(10));
    view->resize(600, 300);
    view->setText(text);
    while (!view->indexSome(slice)) {
    }
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get())) {
        return nullptr;
    }
    return view;
}

int lineHeight(const LogView& view) {
    return view.fontMetrics().lineSpacing();
}

qreal columnWidth(const LogView& view) {
    return QFontMetricsF(view.font()).horizontalAdvance(QLatin1Char('M'));
}

// The point just after `column` on the `row`-th visible line.
QPoint at(const LogView& view, int row, int column) {
    return {qRound((column + 0.25) * columnWidth(view)),
            row * lineHeight(view) + lineHeight(view) / 2};
}

void drag(LogView& view, QPoint from, QPoint to) {
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, to, view.viewport()->mapToGlobal(to), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(view.viewport(), &move);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, to);
}

QString numberedLines(int count, const QString& lineBreak) {
    QString text;
    for (int line = 0; line < count; ++line) {
        text += QStringLiteral("ligne %1 — Échec de connexion").arg(line, 4, 10, QLatin1Char('0')) +
                lineBreak;
    }
    return text;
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

        QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("avant"));

        drag(*view, at(*view, 0, 0), at(*view, 0, 5));
        QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ligne"));

        QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
    }

    // Cut into lines in pieces or at once, the text shows the same lines,
    // down to the last one, with or without a final line break.
    void theLastLineIsTheSameWhateverTheSlices_data() {
        QTest::addColumn<qsizetype>("slice");
        QTest::addColumn<bool>("finalLineBreak");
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
        for (int number = 0; text.size() < 1024 * 1024; ++number) {
            text += QString::number(number % 10);
        }
        const auto view = shownView(text);
        QVERIFY(view);
        const int column = 500'000;
        const int scrolled = qRound(column * columnWidth(*view));
        view->horizontalScrollBar()->setValue(scrolled);
        QCOMPARE(view->horizontalScrollBar()->value(), scrolled);

        drag(*view, at(*view, 0, 0), at(*view, 0, 12));
        QCOMPARE(view->selectedText(), text.mid(column, 12));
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
        QVERIFY(!view->searchSome(1));
        QVERIFY(view->searchSome(added.size()));
        QCOMPARE(view->matchCount(), qsizetype(10));

        const qsizetype lineLength = text.indexOf(QLatin1Char('\n')) + 1;
        view->dropFront(20 * lineLength);

        QVERIFY(view->text().startsWith(QStringLiteral("ligne 0020")));
        QCOMPARE(view->verticalScrollBar()->value(), 30);
        QCOMPARE(view->selectedText(), QStringLiteral("ligne 0050"));
        QCOMPARE(view->matchCount(), qsizetype(10));
        QCOMPARE(view->text().mid(view->matchStart(0), 9), QStringLiteral("ligne 005"));
        drag(*view, at(*view, 1, 0), at(*view, 1, 10));
        QCOMPARE(view->selectedText(), QStringLiteral("ligne 0051"));
    }
};

TALVORA_GUI_TEST_MAIN(LogViewTest)
#include "log_view_test.moc"
