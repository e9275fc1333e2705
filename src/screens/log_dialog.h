#pragma once

#include "screens/log_file.h"
#include "widgets/components/material_dialog.h"

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

class LogView;
class QLabel;
class QToolButton;
class TextField;
class TurnBudget;

// The error log: its path in small type under the title, a search field,
// then its text, selectable, in a scrolling area 500 pixels high; "Copier"
// and "Fermer". A long log is cut into lines, and searched, a slice at a
// time, so that the window keeps answering. Given where the text read
// ended, the dialog follows the file while it is open: what the API adds
// shows at the end (the view stays there unless the user scrolled up), and
// a file rotated or truncated meanwhile is shown anew.
class LogDialog : public MaterialDialog {
    Q_OBJECT
public:
    // How often the followed file is looked at.
    static constexpr std::chrono::milliseconds followPeriod{1000};
    // A larger addition comes over several looks.
    static constexpr qint64 mostBytesPerLook = qint64{8} << 20;
    // Past this much text the oldest lines leave the view, down to keptCharacters.
    static constexpr qsizetype mostCharacters = qsizetype{32} << 20;
    static constexpr qsizetype keptCharacters = qsizetype{24} << 20;

    LogDialog(const QString& path, const QString& text,
              const std::optional<LogPosition>& followFrom, QWidget* parent = nullptr);

    // Whether the whole text is in the view.
    bool isFilled() const { return filled_; }
    // Whether a search is still going through the text.
    bool isSearching() const { return searching_; }

signals:
    void filledIn();
    // A look at the followed file changed the view.
    void followed();
    // The search has gone through the whole text.
    void searched();

private:
    QWidget* buildSearchRow();
    QCoro::Task<> fill();
    QCoro::Task<> follow();
    // Cuts the text into lines to its end; false when the dialog went away.
    QCoro::Task<bool> indexToTheEnd(TurnBudget& budget);
    void startSearch();
    QCoro::Task<> search(quint64 generation);
    void showNextMatch(int step);
    void renderSearchCount();
    void copy();

    QString path_;
    std::optional<LogPosition> position_;
    LogView* view_;
    TextField* searchField_;
    QLabel* searchCount_;
    QToolButton* previousMatch_;
    QToolButton* nextMatch_;
    bool filled_ = false;
    bool searching_ = false;
    quint64 searchGeneration_ = 0;
};
