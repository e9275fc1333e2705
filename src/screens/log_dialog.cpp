/*
 * Shows a log text in a view that can be searched and copied, and keeps it up to date when a file
 * position is given. The constructor builds the widgets and hands the text to the view; fill then
 * cuts it into lines, starts the first search and, with a position, the follow loop. These
 * coroutines share the view, filled_, searching_ and searchGeneration_, and give way between
 * slices once the turn's budget is spent. Closing deletes the dialog, so after a wait they check a
 * QPointer to it before touching a member.
 */
#include "log_dialog.h"

#include "platform/clock.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "widgets/components/accessibility.h"
#include "widgets/components/log_view.h"
#include "widgets/components/text_field.h"
#include "widgets/components/turn_budget.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Characters cut into lines, or searched, between two looks at the turn's budget.
constexpr qsizetype sliceSize = qsizetype{64} * 1024;

QToolButton* matchButton(const QString& objectName, const QString& icon, const QString& toolTip,
                         QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(theme::icon(icon, theme::scheme().onSurfaceVariant, 24));
    button->setIconSize(QSize(24, 24));
    setIconControlText(button, toolTip);
    button->setAutoRaise(true);
    button->setFixedSize(40, 40);
    return button;
}

// Enter goes to the next match, Shift+Enter to the previous one.
class EnterKeys : public QObject {
public:
    EnterKeys(std::function<void(int)> step, QObject* parent)
        : QObject(parent), step_(std::move(step)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                step_(key->modifiers() & Qt::ShiftModifier ? -1 : 1);
                // The key stops here: passed on, it could reach the dialog, where Enter presses
                // the default button.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(int)> step_;
};

} // namespace

LogDialog::LogDialog(const QString& path, const QString& text,
                     const std::optional<LogPosition>& followFrom, QWidget* parent)
    : MaterialDialog(parent), path_(path), position_(followFrom) {
    setObjectName(QStringLiteral("logDialog"));
    // A close may come while a coroutine waits, hence the QPointer checks after the waits below.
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
    body()->addWidget(buildSearchRow());

    view_ = new LogView(this);
    view_->setObjectName(QStringLiteral("logText"));
    view_->setAccessibleName(QStringLiteral("Contenu des logs"));
    view_->setFont(theme::monospaceFont(10));
    view_->setFixedHeight(500);
    body()->addWidget(view_);

    QPushButton* copyButton = addAction(QStringLiteral("Copier"), QStringLiteral("text"));
    copyButton->setObjectName(QStringLiteral("logCopyButton"));
    copyButton->setToolTip(QStringLiteral("Copie la sélection, ou tout le texte sans sélection"));
    connect(copyButton, &QPushButton::clicked, this, &LogDialog::copy);
    QPushButton* close = addAction(QStringLiteral("Fermer"), QStringLiteral("text"));
    close->setObjectName(QStringLiteral("logCloseButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    if (parent) {
        // Leaves 48 pixels on each side of the parent's window, but never goes under 480: a window
        // 1000 wide gives 904, one 500 wide gives 480 rather than 404.
        resize(std::max(480, parent->window()->width() - 96), sizeHint().height());
    }
    view_->setText(text);
    view_->setKeepsToEnd(position_.has_value());
    // Needs both the search row and the view, so it comes after the two are built.
    renderSearchCount();
    // Not awaited: it runs up to its first wait, and the constructor then returns with the view
    // not yet cut into lines.
    fill();
}

QWidget* LogDialog::buildSearchRow() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    searchField_ = new TextField(QStringLiteral("Rechercher"), QStringLiteral("search"), row);
    searchField_->setObjectName(QStringLiteral("logSearchField"));
    searchField_->edit()->setObjectName(QStringLiteral("logSearchEdit"));
    layout->addWidget(searchField_, 1);
    searchCount_ = new QLabel(row);
    searchCount_->setObjectName(QStringLiteral("logSearchCount"));
    searchCount_->setFont(theme::font(theme::TypeStyle::BodyMedium));
    searchCount_->setProperty("role", QStringLiteral("secondary"));
    searchCount_->setContentsMargins(8, 0, 4, 0);
    layout->addWidget(searchCount_);
    previousMatch_ =
        matchButton(QStringLiteral("logSearchPrevious"), QStringLiteral("keyboard_arrow_up"),
                    QStringLiteral("Résultat précédent"), row);
    layout->addWidget(previousMatch_);
    nextMatch_ = matchButton(QStringLiteral("logSearchNext"), QStringLiteral("keyboard_arrow_down"),
                             QStringLiteral("Résultat suivant"), row);
    layout->addWidget(nextMatch_);

    // The view is made after this row: a search starts once it is there.
    connect(searchField_->edit(), &QLineEdit::textChanged, this, [this] { startSearch(); });
    connect(previousMatch_, &QToolButton::clicked, this, [this] { showNextMatch(-1); });
    connect(nextMatch_, &QToolButton::clicked, this, [this] { showNextMatch(1); });
    // The filter belongs to the dialog, so it goes away with it.
    searchField_->edit()->installEventFilter(
        new EnterKeys([this](int step) { showNextMatch(step); }, this));
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] { searchField_->edit()->setFocus(); });
    auto* findNext = new QShortcut(QKeySequence::FindNext, this);
    connect(findNext, &QShortcut::activated, this, [this] { showNextMatch(1); });
    auto* findPrevious = new QShortcut(QKeySequence::FindPrevious, this);
    connect(findPrevious, &QShortcut::activated, this, [this] { showNextMatch(-1); });
    return row;
}

// The budget is borrowed from the caller, whose own frame stays suspended on this call and so
// keeps it alive. A false result means that this object is gone: the caller must return without
// reading a member.
QCoro::Task<bool> LogDialog::indexToTheEnd(TurnBudget& budget) {
    const QPointer<LogDialog> self(this);
    while (!view_->indexSome(sliceSize)) {
        if (budget.spent()) {
            co_await budget.nextTurn();
            if (!self) {
                co_return false;
            }
        }
    }
    co_return true;
}

QCoro::Task<> LogDialog::fill() {
    const QPointer<LogDialog> self(this);
    TurnBudget budget;
    // The dialog shows first, on its own turn; its lines follow.
    co_await budget.nextTurn();
    // The order matters: the pointer is tested first, so that indexToTheEnd is not called on a
    // deleted dialog.
    if (!self || !co_await indexToTheEnd(budget)) {
        co_return;
    }
    // Set before startSearch, which runs a search only once this is true. What the user typed
    // during the filling was given to the view but not searched; the call below catches up with
    // it.
    filled_ = true;
    emit filledIn();
    startSearch();
    if (position_) {
        follow();
    }
}

// Looks at the file every followPeriod while the dialog is open.
QCoro::Task<> LogDialog::follow() {
    const QPointer<LogDialog> self(this);
    for (;;) {
        co_await platform::clock().sleep(followPeriod);
        if (!self) {
            co_return;
        }
        // The path and the position are passed by value, so the reading does not depend on the
        // dialog while it runs.
        const LogChange change = co_await readLogChange(path_, *position_, mostBytesPerLook);
        if (!self) {
            co_return;
        }
        // Stored for every kind of change: Unchanged and Missing hand back the position they were
        // given, so the next look compares from the same place.
        position_ = change.end;
        if (change.kind == LogChange::Kind::Grown) {
            view_->appendText(change.text);
        } else if (change.kind == LogChange::Kind::Replaced) {
            view_->setText(change.text);
        } else {
            continue;
        }
        TurnBudget budget;
        if (!co_await indexToTheEnd(budget)) {
            co_return;
        }
        const QString& text = view_->text();
        // Trims down to well under the limit, so that the next additions do not each cause a cut.
        // The cut falls just after a newline, to keep whole lines: with 34,000,000 characters the
        // newline is sought from 8,834,176 on, and the front goes up to and including it. Without
        // a newline there, indexOf gives -1, the sum is 0 and nothing is dropped.
        if (text.size() > mostCharacters) {
            view_->dropFront(text.indexOf(QLatin1Char('\n'), text.size() - keptCharacters) + 1);
        }
        // A search that is under way goes on with its own loop, so a second one is not started
        // beside it. The generation stays the same because the search text has not changed.
        if (!searching_) {
            search(searchGeneration_);
        }
        emit followed();
    }
}

void LogDialog::startSearch() {
    // The new number makes an older search stop at its next resumption; it must change before the
    // view gets the new text and the new search starts.
    ++searchGeneration_;
    view_->setSearchText(searchField_->text());
    renderSearchCount();
    if (filled_) {
        search(searchGeneration_);
    }
}

// Goes through the text a slice at a time; the first match found is shown.
// A newer search, or the dialog closing, ends it.
QCoro::Task<> LogDialog::search(quint64 generation) {
    const QPointer<LogDialog> self(this);
    searching_ = true;
    TurnBudget budget;
    while (!view_->searchSome(sliceSize)) {
        // Shows a match without waiting for the end of a long text. Testing currentMatch first
        // leaves alone a match the user has already moved to.
        if (view_->currentMatch() < 0 && view_->matchCount() > 0) {
            view_->showMatch(0);
        }
        if (budget.spent()) {
            renderSearchCount();
            co_await budget.nextTurn();
            if (!self) {
                co_return;
            }
            // Returns without clearing searching_, since the newer search has set it and will
            // clear it at its own end.
            if (generation != searchGeneration_) {
                co_return;
            }
        }
    }
    // The loop's body is skipped when the last slice completes the search, so a first match found
    // in that slice is shown here.
    if (view_->currentMatch() < 0 && view_->matchCount() > 0) {
        view_->showMatch(0);
    }
    // Cleared before the label is drawn, which would otherwise still say that the search is
    // running when there is no match.
    searching_ = false;
    renderSearchCount();
    emit searched();
}

void LogDialog::showNextMatch(int step) {
    const qsizetype count = view_->matchCount();
    if (count == 0) {
        return;
    }
    const qsizetype current = view_->currentMatch();
    // Wraps around at both ends; adding count keeps the left side of % from being negative. With 5
    // matches, stepping back from 0 gives (0 - 1 + 5) % 5 = 4, and stepping on from 4 gives 0.
    // With no current match, a step forward takes the first and a step back the last.
    view_->showMatch(current < 0 ? (step > 0 ? 0 : count - 1) : (current + step + count) % count);
    renderSearchCount();
}

void LogDialog::renderSearchCount() {
    const qsizetype count = view_->matchCount();
    const QLocale french(QLocale::French);
    QString text;
    if (view_->searchText().isEmpty()) {
        text.clear();
    } else if (view_->currentMatch() >= 0) {
        // The view counts matches from 0, the user from 1: match 2 of 12 reads "3 sur 12".
        text = QStringLiteral("%1 sur %2")
                   .arg(french.toString(view_->currentMatch() + 1), french.toString(count));
    } else if (searching_ || !filled_) {
        // Tested before the empty count, so that no result is announced while part of the text is
        // still unsearched.
        text = QStringLiteral("Recherche…");
    } else if (count == 0) {
        text = QStringLiteral("Aucun résultat");
    } else {
        text = count == 1 ? QStringLiteral("1 résultat")
                          : QStringLiteral("%1 résultats").arg(french.toString(count));
    }
    searchCount_->setText(text);
    previousMatch_->setEnabled(count > 0);
    nextMatch_->setEnabled(count > 0);
}

void LogDialog::copy() {
    // Without a selection, the copy is what the view holds now; the oldest lines of a long
    // followed log may already have left it.
    const QString selected = view_->selectedText();
    QGuiApplication::clipboard()->setText(selected.isEmpty() ? view_->text() : selected);
}
