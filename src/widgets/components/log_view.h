#pragma once

#include <QAbstractScrollArea>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <vector>

// A read-only, selectable view of a long text, such as a log of several
// megabytes. Only the lines in sight are laid out and drawn, so that showing,
// scrolling and resizing cost the same for 20 lines or 200,000. The text is
// cut into lines a piece at a time (indexSome), and searched a piece at a
// time (searchSome), so that the caller can spread a long text over several
// turns of the event loop. Text can be added at the end and taken off the
// start, as a log that is followed grows.
class LogView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LogView(QWidget* parent = nullptr);

    // Replaces the text; it shows once indexSome has cut it into lines.
    void setText(QString text);
    // Cuts up to `characters` more characters of the text into lines;
    // answers whether the whole text is now in the view.
    bool indexSome(qsizetype characters);

    // Adds text at the end; it shows once indexSome has cut it into lines.
    void appendText(const QString& more);
    // Takes off the first `characters` characters, which end with a line
    // break; the lines in sight stay in sight.
    void dropFront(qsizetype characters);
    // Keeps the last line in sight as text is added, until the user scrolls
    // up; scrolling back to the end keeps it there again.
    void setKeepsToEnd(bool keeps);
    bool isAtEnd() const { return atEnd_; }

    // A new search, case-insensitive; an empty text searches nothing. The
    // matches come as searchSome goes through the text.
    void setSearchText(const QString& text);
    const QString& searchText() const { return searchText_; }
    // Looks for matches in up to `characters` more characters; answers
    // whether the whole text has been searched (text added later is searched
    // by the next calls).
    bool searchSome(qsizetype characters);
    qsizetype matchCount() const { return qsizetype(matches_.size()); }
    qsizetype matchStart(qsizetype index) const { return matches_[std::size_t(index)]; }
    // The match shown, or -1.
    qsizetype currentMatch() const { return currentMatch_; }
    // Makes the match current and scrolls it into sight.
    void showMatch(qsizetype index);

    const QString& text() const { return text_; }
    QString selectedText() const;
    // Where the selection began and where it ends (the caret): equal when
    // nothing is selected.
    qsizetype selectionAnchor() const { return anchor_; }
    qsizetype caretPosition() const { return position_; }
    void select(qsizetype anchor, qsizetype position);
    void selectAll();
    // Scrolls so that the characters from `position` on are in sight.
    void scrollToPosition(qsizetype position, qsizetype length);
    // The character's box in the viewport, and the text position under a
    // point of the viewport: what a screen reader asks of the text.
    QRect characterRect(qsizetype position) const;
    qsizetype positionAt(QPoint point) const;
    // Puts the selection on the clipboard.
    void copy() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // A line's characters, without its line break.
    struct Line {
        qsizetype start;
        qsizetype length;
    };
    // The part of a line that is laid out: the whole line, or around the
    // visible columns of a line too long to lay out at once.
    struct ShownPart {
        qsizetype start;
        qsizetype length;
        qreal x;
    };

    qsizetype lineCount() const;
    // The line that holds the character.
    qsizetype lineOf(qsizetype position) const;
    void addMatchFormats(QList<QTextLayout::FormatRange>& formats, qsizetype from,
                         qsizetype to) const;
    Line line(qsizetype index) const;
    int lineHeight() const;
    qreal characterWidth() const;
    ShownPart shownPart(qsizetype index) const;
    void layOut(QTextLayout& layout, const ShownPart& part) const;
    // Repaints the selection and tells screen readers where it now is.
    void selectionChanged();
    void updateScrollBars();

    QString text_;
    // Where each line starts; the last entry is where the next indexed line
    // starts (the end of the text once all is indexed).
    std::vector<qsizetype> lineStarts_{0};
    qsizetype indexed_ = 0;
    qsizetype longestLine_ = 0;
    qsizetype anchor_ = 0;
    qsizetype position_ = 0;
    bool selecting_ = false;
    bool keepsToEnd_ = false;
    bool atEnd_ = true;
    // Set while the view moves its own scroll bar.
    bool adjusting_ = false;
    QString searchText_;
    // Where each match starts, in order; matches start before searched_.
    std::vector<qsizetype> matches_;
    qsizetype searched_ = 0;
    qsizetype currentMatch_ = -1;
};
