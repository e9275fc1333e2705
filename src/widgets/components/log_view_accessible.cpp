/*
 * Presents a LogView to assistive tools as a read-only text of several lines. It keeps no state of
 * its own: calls read or change the view, whose anchor and caret serve as the one selection and
 * the cursor. Text queries by character, word, sentence or line go through unitAt(), which finds
 * the line first and then the unit within it. Points and boxes are converted between screen and
 * viewport coordinates on the way.
 */
#include "log_view_accessible.h"

#include "log_view.h"

#include <QAccessibleWidget>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace {

class LogViewInterface : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LogViewInterface(LogView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            // The result is a void pointer, so the cast has to pick the text base first; with two
            // bases, a plain `this` would not point at it.
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && selectionCount() == 1) {
            // A backward selection has its caret before its anchor, so the two are sorted here.
            const qsizetype anchor = view()->selectionAnchor();
            const qsizetype caret = view()->caretPosition();
            *startOffset = int(std::min(anchor, caret));
            *endOffset = int(std::max(anchor, caret));
        }
    }
    int selectionCount() const override {
        return view()->selectionAnchor() != view()->caretPosition() ? 1 : 0;
    }
    // The view has a single selection, so adding one replaces it.
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0) {
            // With both ends at the caret, nothing stays selected and the caret does not move.
            view()->select(view()->caretPosition(), view()->caretPosition());
        }
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex == 0) {
            view()->select(startOffset, endOffset);
        }
    }

    int cursorPosition() const override { return int(view()->caretPosition()); }
    void setCursorPosition(int position) override { view()->select(position, position); }

    // Both bases have a text(): the widget's gives the name and description.
    QString text(QAccessible::Text kind) const override { return QAccessibleWidget::text(kind); }
    QString text(int startOffset, int endOffset) const override {
        const auto [from, to] = clamped(startOffset, endOffset);
        return view()->text().mid(from, to - from);
    }
    int characterCount() const override { return int(view()->text().size()); }

    // A log's units never cross its lines, so each is found within the line
    // that holds the offset: a word under the caret of a 20 MB log costs
    // the length of its line, not of the log.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override {
        const auto [from, to] = unitAt(resolved(offset), boundary);
        return found(from, to, startOffset, endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                             int* endOffset) const override {
        const qsizetype start = unitAt(resolved(offset), boundary).first;
        if (start == 0 || boundary == QAccessible::NoBoundary) {
            return nothing(startOffset, endOffset);
        }
        // The character before the start belongs to the previous unit, even when that is on the
        // line above. In "ab cd", offset 4 lies in the word at 3, so the answer is the space at 2:
        // gaps between words are units too.
        const auto [from, to] = unitAt(start - 1, boundary);
        return found(from, to, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                            int* endOffset) const override {
        const qsizetype end = unitAt(resolved(offset), boundary).second;
        if (end >= length() || boundary == QAccessible::NoBoundary) {
            return nothing(startOffset, endOffset);
        }
        const auto [from, to] = unitAt(end, boundary);
        return found(from, to, startOffset, endOffset);
    }

    QRect characterRect(int offset) const override {
        const QRect box = view()->characterRect(std::clamp<qsizetype>(offset, 0, length()));
        return QRect(view()->viewport()->mapToGlobal(box.topLeft()), box.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint inViewport = view()->viewport()->mapFromGlobal(point);
        // positionAt() gives a position even for a point outside the viewport, so such points are
        // turned away first.
        if (!view()->viewport()->rect().contains(inViewport)) {
            return -1;
        }
        return int(view()->positionAt(inViewport));
    }

    void scrollToSubstring(int startIndex, int endIndex) override {
        const auto [from, to] = clamped(startIndex, endIndex);
        view()->scrollToPosition(from, to - from);
    }
    // No formatting is reported: the attributes are empty, and so is the range they cover.
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = std::clamp(offset, 0, characterCount());
        return {};
    }

private:
    LogView* view() const { return static_cast<LogView*>(widget()); }
    qsizetype length() const { return view()->text().size(); }

    // -2 is the caret, as Qt's text interfaces have it.
    qsizetype resolved(int offset) const {
        return std::clamp<qsizetype>(offset == -2 ? view()->caretPosition() : offset, 0, length());
    }
    std::pair<qsizetype, qsizetype> clamped(int startOffset, int endOffset) const {
        const qsizetype from = std::clamp<qsizetype>(startOffset, 0, length());
        // An end before the start gives an empty range: in a text of 10 characters, 8 and 3 become
        // 8 and 8, while -4 and 20 become 0 and 10.
        return {from, std::clamp<qsizetype>(endOffset, from, length())};
    }

    QString found(qsizetype from, qsizetype to, int* startOffset, int* endOffset) const {
        *startOffset = int(from);
        *endOffset = int(to);
        return view()->text().mid(from, to - from);
    }

    // No unit before the first nor after the last, as Qt's own text
    // interfaces answer it.
    static QString nothing(int* startOffset, int* endOffset) {
        *startOffset = *endOffset = -1;
        return {};
    }

    // The line that holds the offset, with its line break.
    std::pair<qsizetype, qsizetype> lineAt(qsizetype offset) const {
        const QString& text = view()->text();
        // A break belongs to the line it ends, hence the search from offset - 1. At offset 0 that
        // would be -1, which lastIndexOf() takes as the last character, so the start is given
        // directly.
        const qsizetype start =
            offset == 0 ? 0 : text.lastIndexOf(QLatin1Char('\n'), offset - 1) + 1;
        const qsizetype lineBreak = text.indexOf(QLatin1Char('\n'), offset);
        return {start, lineBreak < 0 ? text.size() : lineBreak + 1};
    }

    std::pair<qsizetype, qsizetype> unitAt(qsizetype offset,
                                           QAccessible::TextBoundaryType boundary) const {
        if (boundary == QAccessible::NoBoundary) {
            return {0, length()};
        }
        // At the very end, the unit is the last one.
        const qsizetype inside = offset == length() && offset > 0 ? offset - 1 : offset;
        const auto [lineStart, lineEnd] = lineAt(inside);
        if (boundary == QAccessible::LineBoundary || boundary == QAccessible::ParagraphBoundary) {
            return {lineStart, lineEnd};
        }
        const QStringView line = QStringView(view()->text()).sliced(lineStart, lineEnd - lineStart);
        const auto type = boundary == QAccessible::CharBoundary   ? QTextBoundaryFinder::Grapheme
                          : boundary == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                                  : QTextBoundaryFinder::Sentence;
        QTextBoundaryFinder finder(type, line.data(), int(line.size()));
        finder.setPosition(int(inside - lineStart));
        // The finder keeps its position, so the order matters: settle on the unit's start, then
        // step to its end. In "ab cd", offset 4 is inside a word, so the finder goes back to 3 and
        // then on to 5. At offset 3 it is already on a boundary and stays there.
        const qsizetype start =
            finder.isAtBoundary() ? finder.position() : finder.toPreviousBoundary();
        const qsizetype end = finder.toNextBoundary();
        // The finder answers -1 when it has no boundary to go to, as on an empty text; the edges
        // of the line then take its place.
        return {lineStart + std::max<qsizetype>(0, start), end < 0 ? lineEnd : lineStart + end};
    }
};

} // namespace

QAccessibleInterface* logViewAccessibleInterface(LogView* view) {
    // A new interface at each call; nothing here keeps or deletes it.
    return new LogViewInterface(view);
}
