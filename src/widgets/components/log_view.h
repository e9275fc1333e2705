#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <vector>

class QTextLayout;

// A read-only, selectable view of a long text, such as a log of several
// megabytes. Only the lines in sight are laid out and drawn, so that showing,
// scrolling and resizing cost the same for 20 lines or 200,000. The text is
// cut into lines a piece at a time (indexSome), so that the caller can spread
// a long text over several turns of the event loop.
class LogView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LogView(QWidget* parent = nullptr);

    // Replaces the text; it shows once indexSome has cut it into lines.
    void setText(QString text);
    // Cuts up to `characters` more characters of the text into lines;
    // answers whether the whole text is now in the view.
    bool indexSome(qsizetype characters);

    const QString& text() const { return text_; }
    QString selectedText() const;
    void selectAll();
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
    Line line(qsizetype index) const;
    int lineHeight() const;
    qreal characterWidth() const;
    ShownPart shownPart(qsizetype index) const;
    void layOut(QTextLayout& layout, const ShownPart& part) const;
    // The text position under a point of the viewport.
    qsizetype positionAt(QPoint point) const;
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
};
