/*
 * Shows a long text by cutting it into lines and searching it in pieces the caller asks for, while
 * painting lays out just the lines in sight. setText() resets the state; repeated indexSome()
 * calls then fill lineStarts_, on which line lookup, painting and hit testing rest, and
 * searchSome() fills matches_ in a separate pass. The vertical scroll bar counts lines, the
 * horizontal one pixels. Positions are offsets into text_, so dropFront() has to shift line
 * starts, matches, selection and progress counters together.
 */
#include "log_view.h"

#include "accessibility.h"
#include "theme/theme.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStringMatcher>
#include <QTextLayout>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Longer lines are laid out only around the visible columns: shaping a
// line of megabytes would hold the window up at every paint.
constexpr qsizetype longLine = 2000;
// Columns laid out on each side of the visible ones in a long line.
constexpr qsizetype longLineMargin = 64;

} // namespace

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent) {
    installAccessibleInterfaces();
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    // scrollToPosition() passes here as well as the user's scrolling, so jumping to an earlier
    // match also stops the view from following the end.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!adjusting_) {
            atEnd_ = value >= verticalScrollBar()->maximum();
        }
    });
}

void LogView::setText(QString text) {
    text_ = std::move(text);
    lineStarts_.assign(1, 0);
    // Room for lines of 64 characters on average: growing the index of a
    // long log by copies would hold up the turns that cut it.
    lineStarts_.reserve(std::size_t(text_.size() / 64 + 1));
    indexed_ = 0;
    longestLine_ = 0;
    anchor_ = position_ = 0;
    atEnd_ = true;
    matches_.clear();
    searched_ = 0;
    currentMatch_ = -1;
    updateScrollBars();
    viewport()->update();
}

// The line starts stay valid, since the text only grows at its end, and a last line without a
// break goes on from lineStarts_.back(). Nothing is repainted here; lineCount() leaves that last
// line out until indexSome() has caught up.
void LogView::appendText(const QString& more) {
    text_.append(more);
}

void LogView::dropFront(qsizetype characters) {
    // Finds the first line start at or after `characters`. With starts 0, 10 and 25 and 10
    // characters to drop, the line at 10 becomes the first and one line goes. Nothing is dropped
    // when no such start is indexed yet, or when it is the first line.
    const auto firstKept = std::lower_bound(lineStarts_.begin(), lineStarts_.end(), characters);
    if (firstKept == lineStarts_.end() || *firstKept == 0) {
        return;
    }
    const qsizetype cut = *firstKept;
    const auto droppedLines = int(firstKept - lineStarts_.begin());
    lineStarts_.erase(lineStarts_.begin(), firstKept);
    for (qsizetype& start : lineStarts_) {
        start -= cut;
    }
    text_.remove(0, cut);
    indexed_ -= cut;
    anchor_ = std::max<qsizetype>(0, anchor_ - cut);
    position_ = std::max<qsizetype>(0, position_ - cut);
    // A match goes when it starts before the cut. If three go, current match 5 becomes 2, while
    // current match 2 went with them and becomes -1.
    const auto firstMatchKept = std::lower_bound(matches_.begin(), matches_.end(), cut);
    const auto droppedMatches = qsizetype(firstMatchKept - matches_.begin());
    matches_.erase(matches_.begin(), firstMatchKept);
    for (qsizetype& match : matches_) {
        match -= cut;
    }
    searched_ = std::max<qsizetype>(0, searched_ - cut);
    currentMatch_ = currentMatch_ < droppedMatches ? -1 : currentMatch_ - droppedMatches;
    adjusting_ = true;
    // Moved before the range shrinks. With 100 lines, 10 in sight and the bar at 80, dropping 30
    // gives 50; if the range shrank first, the bar would be clamped to 60 and then land on 30.
    verticalScrollBar()->setValue(verticalScrollBar()->value() - droppedLines);
    adjusting_ = false;
    updateScrollBars();
    viewport()->update();
}

void LogView::setKeepsToEnd(bool keeps) {
    keepsToEnd_ = keeps;
    updateScrollBars();
}

void LogView::setSearchText(const QString& text) {
    searchText_ = text;
    // matches_ holds only starts, and their length is read from searchText_, so old matches cannot
    // outlive the old search text.
    matches_.clear();
    searched_ = 0;
    currentMatch_ = -1;
    viewport()->update();
}

bool LogView::searchSome(qsizetype characters) {
    const qsizetype length = searchText_.size();
    if (length == 0) {
        return true;
    }
    const qsizetype end = std::min(text_.size(), searched_ + characters);
    // A match that starts before `end` may end after it.
    const QStringView window = QStringView(text_).first(std::min(text_.size(), end + length - 1));
    const QStringMatcher matcher(searchText_, Qt::CaseInsensitive);
    // Matches do not overlap: the search goes on after the end of the last one. With a
    // five-character search text and 100 characters from 0, the window holds 104, so a match at 99
    // is found whole; searched_ then becomes 104, and the next call does not look inside that
    // match.
    qsizetype next = searched_;
    for (qsizetype at = matcher.indexIn(window, next); at >= 0 && at < end;
         at = matcher.indexIn(window, next)) {
        matches_.push_back(at);
        next = at + length;
    }
    searched_ = std::max(end, next);
    viewport()->update();
    return searched_ >= text_.size();
}

void LogView::showMatch(qsizetype index) {
    if (index < 0 || index >= matchCount()) {
        return;
    }
    currentMatch_ = index;
    scrollToPosition(matches_[std::size_t(index)], searchText_.size());
    viewport()->update();
}

void LogView::scrollToPosition(qsizetype position, qsizetype length) {
    const qsizetype lineIndex = lineOf(position);
    const int visibleLines = std::max(1, viewport()->height() / lineHeight());
    QScrollBar* vertical = verticalScrollBar();
    if (lineIndex < vertical->value() || lineIndex >= vertical->value() + visibleLines) {
        // A line already in sight stays where it is; another one is brought to the middle.
        vertical->setValue(int(lineIndex) - visibleLines / 2);
    }
    // Columns become pixels at one width per character, which fits the drawn text when the font
    // has a fixed pitch.
    const qreal x = qreal(position - line(lineIndex).start) * characterWidth();
    QScrollBar* horizontal = horizontalScrollBar();
    const qreal width = qreal(length) * characterWidth();
    if (x < horizontal->value() || x + width > horizontal->value() + viewport()->width()) {
        horizontal->setValue(int(x) - viewport()->width() / 3);
    }
}

QRect LogView::characterRect(qsizetype position) const {
    const qsizetype lineIndex = lineOf(position);
    const int row = int(lineIndex - verticalScrollBar()->value());
    const qreal x =
        qreal(position - line(lineIndex).start) * characterWidth() - horizontalScrollBar()->value();
    return QRectF(x, row * lineHeight(), characterWidth(), lineHeight()).toAlignedRect();
}

bool LogView::indexSome(qsizetype characters) {
    const QStringView text(text_);
    const qsizetype end = std::min(text.size(), indexed_ + characters);
    // With "ab\ncd" and 4 characters, the break at 2 gives starts 0 and 3; no break is left before
    // 4, so indexed_ stops there. The next call goes on with the line at 3: a line may span many
    // calls, and is measured only once its end is known.
    while (indexed_ < end) {
        const qsizetype lineBreak = text.first(end).indexOf(QLatin1Char('\n'), indexed_);
        if (lineBreak < 0) {
            indexed_ = end;
            break;
        }
        longestLine_ = std::max(longestLine_, lineBreak - lineStarts_.back());
        lineStarts_.push_back(lineBreak + 1);
        indexed_ = lineBreak + 1;
    }
    const bool whole = indexed_ == text.size();
    if (whole) {
        longestLine_ = std::max(longestLine_, text.size() - lineStarts_.back());
    }
    updateScrollBars();
    viewport()->update();
    return whole;
}

QString LogView::selectedText() const {
    const auto [from, to] = std::minmax(anchor_, position_);
    return text_.mid(from, to - from);
}

void LogView::select(qsizetype anchor, qsizetype position) {
    anchor_ = std::clamp<qsizetype>(anchor, 0, text_.size());
    position_ = std::clamp<qsizetype>(position, 0, text_.size());
    selectionChanged();
}

void LogView::selectAll() {
    select(0, text_.size());
}

void LogView::selectionChanged() {
    viewport()->update();
    if (QAccessible::isActive()) {
        const auto [from, to] = std::minmax(anchor_, position_);
        QAccessibleTextSelectionEvent event(this, int(from), int(to));
        event.setCursorPosition(int(position_));
        QAccessible::updateAccessibility(&event);
    }
}

void LogView::copy() const {
    const QString selected = selectedText();
    if (!selected.isEmpty()) {
        QGuiApplication::clipboard()->setText(selected);
    }
}

qsizetype LogView::lineCount() const {
    // The line after the last line break shows once the whole text is in.
    const auto complete = qsizetype(lineStarts_.size()) - 1;
    return indexed_ == text_.size() ? complete + 1 : complete;
}

qsizetype LogView::lineOf(qsizetype position) const {
    const auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), position);
    return std::max<qsizetype>(0, qsizetype(after - lineStarts_.begin()) - 1);
}

void LogView::addMatchFormats(QList<QTextLayout::FormatRange>& formats, qsizetype from,
                              qsizetype to) const {
    const qsizetype length = searchText_.size();
    if (length == 0 || matches_.empty()) {
        return;
    }
    const ColorScheme& scheme = theme::scheme();
    QTextCharFormat match;
    match.setBackground(scheme.tertiaryContainer);
    match.setForeground(scheme.onTertiaryContainer);
    QTextCharFormat current;
    current.setBackground(scheme.tertiary);
    current.setForeground(scheme.onTertiary);
    // Starts at the first match that can still reach `from`: with a length of 5 and `from` at 100,
    // a match at 96 covers 96 to 100. Matches that cross either edge are trimmed to the part, and
    // their offsets made relative to it.
    for (auto at = std::lower_bound(matches_.begin(), matches_.end(), from - length + 1);
         at != matches_.end() && *at < to; ++at) {
        const qsizetype start = std::max(*at, from);
        const qsizetype end = std::min(*at + length, to);
        const bool isCurrent = at - matches_.begin() == currentMatch_;
        formats.append({int(start - from), int(end - start), isCurrent ? current : match});
    }
}

LogView::Line LogView::line(qsizetype index) const {
    const qsizetype start = lineStarts_[std::size_t(index)];
    qsizetype end = std::size_t(index) + 1 < lineStarts_.size()
                        ? lineStarts_[std::size_t(index) + 1] - 1
                        : text_.size();
    // A Windows line break shows as one.
    if (end > start && text_.at(end - 1) == QLatin1Char('\r')) {
        --end;
    }
    return {start, end - start};
}

int LogView::lineHeight() const {
    return fontMetrics().lineSpacing();
}

// Fractional: over a long line, a rounded width would drift by columns.
qreal LogView::characterWidth() const {
    return std::max(1.0, QFontMetricsF(font()).horizontalAdvance(QLatin1Char('M')));
}

LogView::ShownPart LogView::shownPart(qsizetype index) const {
    const Line whole = line(index);
    if (whole.length <= longLine) {
        return {whole.start, whole.length, 0};
    }
    // With characters 8 pixels wide, the bar at 16000 and a viewport of 800, this gives 228
    // columns from column 1936, at x 15488. paintEvent() then draws them from -512, which is 64
    // columns left of the edge.
    const qsizetype firstColumn = std::clamp<qsizetype>(
        qsizetype(horizontalScrollBar()->value() / characterWidth()) - longLineMargin, 0,
        whole.length);
    const qsizetype columns =
        qsizetype(viewport()->width() / characterWidth()) + 2 * longLineMargin;
    return {whole.start + firstColumn, std::min(columns, whole.length - firstColumn),
            qreal(firstColumn) * characterWidth()};
}

void LogView::layOut(QTextLayout& layout, const ShownPart& part) const {
    layout.setText(text_.mid(part.start, part.length));
    layout.setFont(font());
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    // One column more than the text keeps it all on a single line, which positionAt() relies on
    // when it reads lineAt(0).
    textLine.setNumColumns(int(part.length) + 1);
    textLine.setPosition(QPointF(0, 0));
    layout.endLayout();
}

void LogView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Text));
    const ColorScheme& scheme = theme::scheme();
    QTextCharFormat selectedFormat;
    selectedFormat.setBackground(scheme.primaryContainer);
    selectedFormat.setForeground(scheme.onPrimaryContainer);
    const auto [selectionStart, selectionEnd] = std::minmax(anchor_, position_);

    const int height = lineHeight();
    const qsizetype first = verticalScrollBar()->value();
    // Two more than the whole rows that fit, so that a row cut by the bottom edge is drawn too.
    const qsizetype last = std::min(lineCount(), first + viewport()->height() / height + 2);
    for (qsizetype index = first; index < last; ++index) {
        const ShownPart part = shownPart(index);
        QTextLayout layout;
        layOut(layout, part);
        QList<QTextLayout::FormatRange> selections;
        addMatchFormats(selections, part.start, part.start + part.length);
        const qsizetype from = std::max(selectionStart, part.start);
        const qsizetype to = std::min(selectionEnd, part.start + part.length);
        // Ranges are relative to the part, not to the text. The selection comes after the matches
        // so that it is drawn over them.
        if (from < to) {
            selections.append({int(from - part.start), int(to - from), selectedFormat});
        }
        const QPointF origin(part.x - horizontalScrollBar()->value(),
                             double((index - first) * height));
        layout.draw(&painter, origin, selections);
    }
}

void LogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

qsizetype LogView::positionAt(QPoint point) const {
    const qsizetype count = lineCount();
    if (count == 0) {
        return 0;
    }
    const qsizetype index = verticalScrollBar()->value() + point.y() / lineHeight();
    // Division rounds towards zero, so a point just above the viewport would still fall on the top
    // row; at the top of the text it means position 0 instead.
    if (point.y() < 0 && verticalScrollBar()->value() == 0) {
        return 0;
    }
    if (index >= count) {
        return text_.size();
    }
    const ShownPart part = shownPart(std::max<qsizetype>(0, index));
    QTextLayout layout;
    layOut(layout, part);
    const int column = layout.lineAt(0).xToCursor(
        point.x() + horizontalScrollBar()->value() - part.x, QTextLine::CursorBetweenCharacters);
    return part.start + std::clamp<qsizetype>(column, 0, part.length);
}

void LogView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const qsizetype position = positionAt(event->position().toPoint());
    selecting_ = true;
    select(event->modifiers() & Qt::ShiftModifier ? anchor_ : position, position);
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
    if (!selecting_) {
        return;
    }
    // Dragging past an edge scrolls, so that a selection can span pages.
    const QPoint point = event->position().toPoint();
    if (point.y() < 0) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else if (point.y() > viewport()->height()) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    }
    // Read after the scrolling above, so that the selection reaches the line just brought in.
    select(anchor_, positionAt(point));
}

void LogView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        selecting_ = false;
    }
}

void LogView::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Copy) {
        copy();
    } else if (event == QKeySequence::SelectAll) {
        selectAll();
    } else if (event == QKeySequence::MoveToStartOfDocument) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    } else if (event == QKeySequence::MoveToEndOfDocument) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    } else {
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void LogView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copyAction = menu.addAction(QStringLiteral("Copier"), this, &LogView::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(anchor_ != position_);
    QAction* selectAllAction =
        menu.addAction(QStringLiteral("Tout sélectionner"), this, &LogView::selectAll);
    selectAllAction->setShortcut(QKeySequence::SelectAll);
    menu.exec(event->globalPos());
}

void LogView::updateScrollBars() {
    const int height = lineHeight();
    const int visibleLines = std::max(1, viewport()->height() / height);
    // Setting the range can clamp the bar and emit valueChanged. With the bar at 80 of 90, a
    // taller viewport that cuts the maximum to 70 would move it to 70, and that would pass for the
    // user reaching the end.
    adjusting_ = true;
    verticalScrollBar()->setPageStep(visibleLines);
    verticalScrollBar()->setRange(0, int(std::max<qsizetype>(0, lineCount() - visibleLines)));
    if (keepsToEnd_ && atEnd_) {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
    adjusting_ = false;
    // In pixels, with one column to spare: a longest line of 200 characters at 8 pixels gives
    // 1608, so a viewport of 800 leaves a range of 808.
    const auto contentWidth = qsizetype(std::ceil(qreal(longestLine_ + 1) * characterWidth()));
    horizontalScrollBar()->setSingleStep(qRound(characterWidth()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(
        0, int(std::min<qsizetype>(INT_MAX,
                                   std::max<qsizetype>(0, contentWidth - viewport()->width()))));
}
