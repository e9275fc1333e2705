/*
 * Checks the shared widgets one at a time: card, badge, info box, busy button, progress circle,
 * text field, flow layout, focus ring and dialog. Most tests show the widget, wait until it is
 * exposed or active, and then compare geometry, state or painted pixels with the theme's colours.
 * Tests about focus need an active window, and those that measure after a change first run the
 * event loop so that layout and painting catch up.
 */
#include "support/gui_test_main.h"
#include "widgets/components/card.h"
#include "widgets/components/circular_progress.h"
#include "widgets/components/flow_layout.h"
#include "widgets/components/focus_ring.h"
#include "widgets/components/info_box.h"
#include "widgets/components/material_dialog.h"
#include "widgets/components/progress_button.h"
#include "widgets/components/status_badge.h"
#include "widgets/components/text_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Takes the point in the widget's own coordinates and scales it to the grabbed image, which is in
// device pixels: at a ratio of 2, (4, 4) is read at (8, 8).
QColor pixelAt(QWidget& widget, QPoint point) {
    return widget.grab().toImage().pixelColor(point * widget.devicePixelRatioF());
}

} // namespace

class TestSharedElements : public QObject {
    Q_OBJECT

private slots:
    void cardHoldsItsTitleAndTrailingWidgets() {
        Card card(QStringLiteral("Service Quorvel"));
        auto* badge = new StatusBadge;
        card.titleRow()->addWidget(badge);
        card.body()->addWidget(new QLabel(QStringLiteral("Contenu")));
        card.resize(400, 200);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));

        QCOMPARE(card.titleLabel()->text(), QStringLiteral("Service Quorvel"));
        QCOMPARE(card.titleLabel()->font().pixelSize(), 16);
        QCOMPARE(card.titleLabel()->font().weight(), QFont::Bold);
        QVERIFY(card.titleLabel()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        // Title on the left, trailing widget on the right of the same row.
        QVERIFY(badge->geometry().left() > card.titleLabel()->geometry().right());
        // The title starts 16 pixels from the card's left edge.
        QCOMPARE(card.titleLabel()->geometry().left(), 16);
        // The middle of the 400 by 200 card, where its background shows.
        QCOMPARE(pixelAt(card, QPoint(200, 100)), theme::scheme().surfaceContainerLow);

        Card plain;
        // A card built without a title has no title row, so titleRow() returns null and callers
        // must allow for that.
        QVERIFY(plain.titleRow() == nullptr);
    }

    void badgeTakesTheColoursOfItsStatus() {
        StatusBadge badge;
        badge.setStatus(QStringLiteral("En cours"), theme::statusGreen(),
                        theme::scheme().onPrimary);
        badge.show();
        QVERIFY(QTest::qWaitForWindowExposed(&badge));
        QCOMPARE(badge.text(), QStringLiteral("En cours"));
        QCOMPARE(badge.height(), 24);
        // Halfway across and 2 pixels below the top edge, the point lies above the text and meets
        // the background.
        QCOMPARE(pixelAt(badge, QPoint(badge.width() / 2, 2)), theme::statusGreen());
    }

    void infoBoxShowsItsLinesAndOneAction() {
        InfoBox box(QStringLiteral("warning"), theme::statusOrange());
        // An empty second line hides the grey label instead of leaving a blank row.
        box.setLines(QStringLiteral("Mise à jour disponible"), QString());
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(box.boldLine(), QStringLiteral("Mise à jour disponible"));
        auto* bold = box.findChild<QLabel*>(QStringLiteral("infoBoxBold"));
        QCOMPARE(bold->font().weight(), QFont::Bold);
        box.setFirstLineBold(false);
        QCOMPARE(bold->font().weight(), QFont::Medium);
        QVERIFY(!box.findChild<QLabel*>(QStringLiteral("infoBoxGrey"))->isVisible());
        // Null until setAction() is first called.
        QVERIFY(box.action() == nullptr);

        box.setLines(QStringLiteral("Mise à jour disponible"), QStringLiteral("Version 1.4.0"));
        QVERIFY(box.findChild<QLabel*>(QStringLiteral("infoBoxGrey"))->isVisible());
        QPushButton* first = box.setAction(QStringLiteral("Installer"));
        QPushButton* second = box.setAction(QStringLiteral("Réessayer"));
        // The box holds one action at most: a second setAction() relabels the existing button and
        // returns the same pointer.
        QCOMPARE(first, second);
        QCOMPARE(second->text(), QStringLiteral("Réessayer"));
        QCOMPARE(box.findChildren<QPushButton*>().size(), 1);
    }

    void busyButtonShowsItsIndicatorInPlaceOfTheLabel() {
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* button = new ProgressButton(QStringLiteral("Se connecter"));
        row->addWidget(button);
        // The stretch takes the spare width, so the button stays at its preferred size and would
        // visibly shrink if emptying its label changed that size.
        row->addStretch();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QSize idle = button->size();
        int clicks = 0;
        connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });

        button->setBusy(true);
        QVERIFY(button->isBusy());
        QVERIFY(!button->isEnabled());
        // The label is taken off while busy and put back afterwards, so text() cannot be used to
        // read it in between.
        QVERIFY(button->text().isEmpty());
        QVERIFY(button->indicator()->isVisible());
        QCOMPARE(button->indicator()->color(), theme::scheme().onPrimary);
        // Gives the layout its chance to resize the button before the size is compared with the
        // idle one.
        QCoreApplication::processEvents();
        QCOMPARE(button->size(), idle);
        // The button is disabled, so the click must not reach the counter.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks, 0);
        // A busy filled button keeps its colour, so the white indicator shows.
        QCOMPARE(pixelAt(*button, QPoint(6, button->height() / 2)), theme::scheme().primary);

        button->setBusy(false);
        QCOMPARE(button->text(), QStringLiteral("Se connecter"));
        QVERIFY(button->isEnabled());
        QVERIFY(!button->indicator()->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
    }

    // Pressed from the keyboard, the button is disabled while its action runs
    // and the focus has to go elsewhere meanwhile: it comes back at the end,
    // so that the next key does not land in a field.
    void busyButtonGetsItsFocusBack() {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* field = new QLineEdit(QStringLiteral("jdupont"));
        auto* other = new QLineEdit;
        auto* button = new ProgressButton(QStringLiteral("Se connecter"));
        column->addWidget(field);
        column->addWidget(other);
        column->addWidget(button);
        window.show();
        window.activateWindow();
        // Widgets get the keyboard focus only in an active window, so being exposed is not enough
        // here.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        button->setFocus(Qt::TabFocusReason);

        button->setBusy(true);
        // Disabling a focused widget makes Qt move the focus away, which is why the button has to
        // remember that it had it.
        QVERIFY(!button->hasFocus());
        button->setBusy(false);
        QCOMPARE(QApplication::focusWidget(), button);
        // A line edit selects its text when the focus reaches it as if by Tab, so selected text
        // would mean the focus had landed there on its way back. The field is given a text for
        // this check.
        QVERIFY(!field->hasSelectedText());

        // Moved by the user meanwhile, the focus stays where they put it.
        button->setBusy(true);
        // Focus given to another field during the wait counts as the user's choice, and the end of
        // the busy state may not take it back.
        other->setFocus(Qt::MouseFocusReason);
        button->setBusy(false);
        QCOMPARE(QApplication::focusWidget(), other);
    }

    void circularProgressTurnsWhileShown() {
        CircularProgress progress;
        QCOMPARE(progress.size(), QSize(48, 48));
        QCOMPARE(progress.color(), theme::scheme().primary);
        progress.show();
        QVERIFY(QTest::qWaitForWindowExposed(&progress));
        const QImage before = progress.grab().toImage();
        // Nothing is changed between the two grabs, so a different picture can only come from the
        // animation.
        QTRY_VERIFY(progress.grab().toImage() != before);
    }

    void textFieldShowsItsErrorUnderTheBox() {
        TextField field(QStringLiteral("Nom d'utilisateur"), QStringLiteral("person"));
        field.resize(360, field.sizeHint().height());
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        // Kept for comparison: the error line takes up height only while there is an error, so the
        // field grows when one is set.
        const int heightWithoutError = field.sizeHint().height();
        QVERIFY(!field.hasError());

        field.setErrorText(QStringLiteral("Veuillez entrer votre nom d'utilisateur"));
        QVERIFY(field.hasError());
        QVERIFY(field.findChild<QLabel*>(QStringLiteral("fieldError"))->isVisible());
        QVERIFY(field.sizeHint().height() > heightWithoutError);

        // An empty text is how an error is cleared.
        field.setErrorText(QString());
        QVERIFY(!field.findChild<QLabel*>(QStringLiteral("fieldError"))->isVisible());
        QTest::keyClicks(field.edit(), QStringLiteral("jdupont"));
        QCOMPARE(field.text(), QStringLiteral("jdupont"));
    }

    // A hint shows in the empty field only while the label floats above it:
    // resting inside, the label would lie under it. A field without a label
    // shows it at all times. Screen readers hear the hint, or the error.
    void textFieldShowsItsHintWhereTheLabelLeavesRoom() {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* labelled = new TextField(QStringLiteral("Utilisateur *"));
        labelled->setHint(QStringLiteral("Nom d'utilisateur Sage"));
        auto* bare = new TextField(QString(), QStringLiteral("description"));
        bare->setHint(QStringLiteral("Sélectionnez le fichier .gcm"));
        column->addWidget(labelled);
        column->addWidget(bare);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        // With the focus in the other field, the labelled one is empty and unfocused: its label
        // rests inside the box, so the placeholder has to stay empty.
        bare->edit()->setFocus();
        QCOMPARE(labelled->edit()->placeholderText(), QString());
        QCOMPARE(bare->edit()->placeholderText(), QStringLiteral("Sélectionnez le fichier .gcm"));
        // The focus makes the label float, which frees the room for the hint.
        labelled->edit()->setFocus();
        QCOMPARE(labelled->edit()->placeholderText(), QStringLiteral("Nom d'utilisateur Sage"));
        QCOMPARE(bare->edit()->placeholderText(), QStringLiteral("Sélectionnez le fichier .gcm"));

        QCOMPARE(labelled->edit()->accessibleName(), QStringLiteral("Utilisateur *"));
        QCOMPARE(labelled->edit()->accessibleDescription(),
                 QStringLiteral("Nom d'utilisateur Sage"));
        // The error takes the hint's place in the accessible description, and the hint returns
        // once the error is cleared.
        labelled->setErrorText(QStringLiteral("L'utilisateur est requis"));
        QCOMPARE(labelled->edit()->accessibleDescription(),
                 QStringLiteral("L'utilisateur est requis"));
        labelled->setErrorText(QString());
        QCOMPARE(labelled->edit()->accessibleDescription(),
                 QStringLiteral("Nom d'utilisateur Sage"));
        // Without a label, the box starts at the top: its caption stands above it.
        QCOMPARE(bare->edit()->parentWidget()->y(), 0);
    }

    // Proves by pixels that the floating label interrupts the box's border. The first field is
    // there to hold the focus, so that the second can be seen at rest.
    void textFieldLabelFloatsIntoTheBorder() {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* first = new TextField(QStringLiteral("Nom d'utilisateur"));
        auto* field = new TextField(QStringLiteral("Mot de passe"));
        column->addWidget(first);
        column->addWidget(field);
        window.resize(360, 200);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        first->edit()->setFocus();
        QCoreApplication::processEvents();
        // The box's top edge just before where the floating label starts.
        const int borderY = field->mapTo(&window, QPoint(0, 8)).y();
        // Only x is used: 13 pixels in from the field's left edge, in window coordinates.
        const int notchLeft = field->mapTo(&window, QPoint(13, 0)).x();
        // Looks at three neighbouring pixels of the top edge and counts those in the surface
        // colour. 0 means that the border runs through unbroken, 3 that it is open for the label.
        const auto gapsInTopEdge = [&] {
            const QImage image = window.grab().toImage();
            int gaps = 0;
            for (int x = notchLeft; x < notchLeft + 3; ++x) {
                const QPoint at = QPoint(x, borderY) * window.devicePixelRatioF();
                gaps += image.pixelColor(at) == theme::scheme().surface ? 1 : 0;
            }
            return gaps;
        };
        QCOMPARE(gapsInTopEdge(), 0);

        // Focus alone floats the label, although the field is still empty.
        field->edit()->setFocus();
        QCoreApplication::processEvents();
        QCOMPARE(gapsInTopEdge(), 3);

        // Text keeps it floating once the focus has gone.
        QTest::keyClicks(field->edit(), QStringLiteral("x"));
        first->edit()->setFocus();
        QCoreApplication::processEvents();
        QCOMPARE(gapsInTopEdge(), 3);
    }

    // The chips of the Sage card: side by side while they fit, on as many
    // rows as it takes when they do not, and never cut.
    void flowLayoutWrapsItsRow_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("rows");
        QTest::newRow("room for all") << 400 << 1;
        QTest::newRow("room for two") << 200 << 2;
        QTest::newRow("room for one") << 90 << 4;
    }

    void flowLayoutWrapsItsRow() {
        QFETCH(int, width);
        QFETCH(int, rows);
        QWidget holder;
        auto* flow = new FlowLayout(8, &holder);
        QList<QLabel*> chips;
        for (const char* text : {"9", "10", "11", "12"}) {
            auto* chip = new QLabel(QString::fromLatin1(text));
            chip->setFixedSize(80, 32);
            flow->addWidget(chip);
            chips << chip;
        }
        QVERIFY(flow->hasHeightForWidth());
        // Rows of 32 pixels with 8 between them: one row is 32 high, two are 72 and four are 152.
        QCOMPARE(flow->heightForWidth(width), rows * 32 + (rows - 1) * 8);
        // The narrowest the layout may become is one chip, since a chip is never cut.
        QCOMPARE(flow->minimumSize().width(), 80);
        // The preferred size is all chips on a single row, 344 by 32, whatever width is being
        // tested.
        QCOMPARE(flow->sizeHint(), QSize(4 * 80 + 3 * 8, 32));

        holder.resize(width, flow->heightForWidth(width));
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));
        // Chips of the same row share their y, so the number of distinct values is the number of
        // rows.
        QSet<int> tops;
        for (QLabel* chip : chips) {
            QVERIFY(holder.rect().contains(chip->geometry()));
            tops.insert(chip->y());
        }
        QCOMPARE(int(tops.size()), rows);
        // In reading order: left to right, then down.
        for (qsizetype i = 1; i < chips.size(); ++i) {
            const QLabel* before = chips[i - 1];
            // Each chip is lower than the one before it or further to the right.
            QVERIFY(chips[i]->y() > before->y() || chips[i]->x() > before->x());
        }
    }

    // The ring shows where Tab has put the focus, and neither a click nor the
    // focus that moves on by itself after one draws it.
    void focusRingShowsTheKeyboardsFocus() {
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* first = new QPushButton(QStringLiteral("Annuler"));
        auto* second = new QPushButton(QStringLiteral("Configurer"));
        row->addWidget(first);
        row->addWidget(second);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        QTest::mouseClick(first, Qt::LeftButton);
        // Some platforms do not give a push button the focus on a click, so it is set by hand with
        // the mouse as its reason.
        first->setFocus(Qt::MouseFocusReason);
        QCOMPARE(FocusRing::ringedControl(), nullptr);
        // Hidden after a click, its focus goes on to the next control by itself.
        first->hide();
        // Qt passes on the focus of a hidden widget with the same reason as the Tab key, so the
        // reason alone cannot decide whether to draw the ring.
        QCOMPARE(QApplication::focusWidget(), second);
        QCOMPARE(FocusRing::ringedControl(), nullptr);
        first->show();

        // A real key press, which does bring the ring.
        QTest::keyClick(second, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), first);
        QCOMPARE(FocusRing::ringedControl(), first);
        // The ring is a child of the control it marks and covers it exactly, so it has to let
        // mouse events through or the button could not be clicked.
        auto* ring = first->findChild<QWidget*>(QStringLiteral("focusRing"));
        QVERIFY(ring && ring->isVisible());
        QCOMPARE(ring->geometry(), first->rect());
        QVERIFY(ring->testAttribute(Qt::WA_TransparentForMouseEvents));

        QTest::keyClick(first, Qt::Key_Tab);
        QCOMPARE(FocusRing::ringedControl(), second);
        // The ring moves with the focus and leaves nothing behind on the previous control.
        QVERIFY(!first->findChild<QWidget*>(QStringLiteral("focusRing")));
        QTest::mouseClick(first, Qt::LeftButton);
        first->setFocus(Qt::MouseFocusReason);
        QCOMPARE(FocusRing::ringedControl(), nullptr);
    }

    void materialDialogLaysOutTitleBodyAndActions() {
        MaterialDialog dialog;
        dialog.setTitle(QStringLiteral("Détails"));
        dialog.body()->addWidget(new QLabel(QStringLiteral("Corps")));
        // Without a second argument, addAction() gives the button the "text" variant.
        QPushButton* close = dialog.addAction(QStringLiteral("Fermer"));
        QPushButton* copy = dialog.addAction(QStringLiteral("Copier"), QStringLiteral("filled"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Détails"));
        auto* title = dialog.findChild<QLabel*>(QStringLiteral("dialogTitle"));
        QVERIFY(title->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        QCOMPARE(close->property("variant").toString(), QStringLiteral("text"));
        // Actions stand from left to right in the order they were added.
        QVERIFY(copy->geometry().left() > close->geometry().right());
        // right() is the last pixel inside the button, hence the extra 1. In a dialog 360 wide, a
        // button ending at 335 leaves 360 - 335 - 1 = 24.
        QCOMPARE(dialog.width() - copy->geometry().right() - 1, 24);
        QCOMPARE(pixelAt(dialog, QPoint(4, 4)), theme::scheme().surfaceContainerHigh);
    }

    // Qt opens a window at no more than two thirds of the screen's width:
    // the dialog must still hold the whole of a wide body, and keep it when
    // the user narrows it.
    void materialDialogIsAsWideAsItsBody_data() {
        QTest::addColumn<int>("bodyWidth");
        QTest::addColumn<int>("leastWidth");
        QTest::addColumn<int>("expectedWidth");
        QTest::newRow("narrow body") << 100 << 360 << 360;
        QTest::newRow("wider least width") << 100 << 480 << 480;
        QTest::newRow("body past two thirds of the screen") << 600 << 360 << 648;
    }

    void materialDialogIsAsWideAsItsBody() {
        QFETCH(int, bodyWidth);
        QFETCH(int, leastWidth);
        QFETCH(int, expectedWidth);
        MaterialDialog dialog;
        dialog.setTitle(QStringLiteral("Erreurs"));
        auto* body = new QWidget;
        body->setMinimumSize(bodyWidth, 50);
        dialog.body()->addWidget(body);
        dialog.addAction(QStringLiteral("Fermer"));
        dialog.setLeastWidth(leastWidth);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // A precondition of the last row: on a screen 972 pixels wide or more, two thirds would
        // hold 648 and Qt's limit would not be put to the test. At 800 the limit is 533.
        QVERIFY(dialog.screen()->availableGeometry().width() * 2 / 3 < 648);
        QCOMPARE(dialog.width(), expectedWidth);
        // Asks for less than the minimum: the dialog must keep its width instead of cutting the
        // body.
        dialog.resize(200, dialog.height());
        QCOMPARE(dialog.width(), expectedWidth);
        // The body ends 24 pixels before the dialog's right edge: with a width of 648, its right()
        // is 623. In the other rows it is stretched beyond its minimum to get there.
        QCOMPARE(body->geometry().right() + 1 + 24, expectedWidth);
    }
};

TALVORA_GUI_TEST_MAIN(TestSharedElements)
#include "shared_elements_test.moc"
