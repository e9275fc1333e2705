/*
 * Draws an outlined input whose label rests inside the box or floats on its top edge. The child
 * line edit holds the text and the focus, while the outline and label are painted by the field
 * around it from the edit's current state. Changes to text, focus, error or enabled state must
 * therefore end in update() on the field.
 */
#include "text_field.h"

#include "theme/icons.h"
#include "theme/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int boxHeight = 56;
constexpr int labelInset = 16;
constexpr int notchPadding = 4;

} // namespace

TextField::TextField(const QString& label, const QString& leadingIcon, QWidget* parent)
    : QWidget(parent), label_(label) {
    // Repaints the field when the pointer enters or leaves, which the hover colour in paintEvent()
    // relies on.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    // Room above the box for the label once it floats into the top edge.
    column->setContentsMargins(0, label.isEmpty() ? 0 : 8, 0, 0);
    column->setSpacing(4);

    box_ = new QWidget(this);
    box_->setFixedHeight(boxHeight);
    row_ = new QHBoxLayout(box_);
    row_->setContentsMargins(leadingIcon.isEmpty() ? labelInset : 12, 0, 12, 0);
    row_->setSpacing(16);
    if (!leadingIcon.isEmpty()) {
        leadingIcon_ = theme::iconLabel(leadingIcon, theme::scheme().onSurfaceVariant, 24, box_);
        row_->addWidget(leadingIcon_);
    }
    edit_ = new QLineEdit(box_);
    edit_->setFont(theme::font(theme::TypeStyle::BodyLarge));
    edit_->setFrame(false);
    edit_->setAccessibleName(label);
    // Focus changes arrive at the edit, not at this widget, so they have to be watched from
    // outside.
    edit_->installEventFilter(this);
    row_->addWidget(edit_, 1);
    column->addWidget(box_);

    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("fieldError"));
    error_->setProperty("role", QStringLiteral("error"));
    error_->setFont(theme::font(theme::TypeStyle::BodySmall));
    error_->setWordWrap(true);
    error_->setContentsMargins(labelInset, 0, labelInset, 0);
    error_->hide();
    column->addWidget(error_);

    // Also covers text set by code, which can float the label without any focus change.
    connect(edit_, &QLineEdit::textChanged, this, qOverload<>(&QWidget::update));
}

QString TextField::text() const {
    return edit_->text();
}

void TextField::setText(const QString& text) {
    edit_->setText(text);
}

void TextField::setHint(const QString& hint) {
    hint_ = hint;
    showHintAndDescription();
}

void TextField::setErrorText(const QString& text) {
    error_->setText(text);
    error_->setVisible(!text.isEmpty());
    showHintAndDescription();
    update();
}

// With a label, the hint waits for the focus: until then an empty field has its label resting
// where the hint would be. The accessible description carries the hint regardless of focus, but an
// error takes its place.
void TextField::showHintAndDescription() {
    const bool hintShows = label_.isEmpty() || edit_->hasFocus();
    edit_->setPlaceholderText(hintShows ? hint_ : QString());
    edit_->setAccessibleDescription(hasError() ? errorText() : hint_);
}

QString TextField::errorText() const {
    return error_->text();
}

void TextField::setTrailingWidget(QWidget* widget) {
    widget->setParent(box_);
    // Only the right margin changes, from 12 to 4; the left one depends on whether there is an
    // icon and is kept.
    row_->setContentsMargins(row_->contentsMargins().left(), 0, 4, 0);
    row_->addWidget(widget);
}

bool TextField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        showHintAndDescription();
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void TextField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        update();
    }
    QWidget::changeEvent(event);
}

// Text keeps the label up after the focus has left, as it would otherwise be painted over the
// text.
bool TextField::labelFloats() const {
    return edit_->hasFocus() || !edit_->text().isEmpty();
}

void TextField::paintEvent(QPaintEvent*) {
    const ColorScheme& s = theme::scheme();
    const bool focused = edit_->hasFocus();
    QColor lineColour = s.outline;
    QColor labelColour = s.onSurfaceVariant;
    // The first match decides the colours: disabled, then error, focus and hover. The line width
    // is separate, so a focused field with an error gets the error colour at width 2.
    if (!isEnabled()) {
        lineColour = theme::withOpacity(s.onSurface, 0.12);
        labelColour = theme::withOpacity(s.onSurface, 0.38);
    } else if (hasError()) {
        lineColour = s.error;
        labelColour = s.error;
    } else if (focused) {
        lineColour = s.primary;
        labelColour = s.primary;
    } else if (underMouse()) {
        lineColour = s.onSurface;
    }
    const double lineWidth = focused ? 2.0 : 1.0;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen draws half its width on either side of the path, so the box shrinks by that half: by 1
    // on each side for a width of 2. The line then stays inside the box.
    const QRectF box = QRectF(box_->geometry())
                           .adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);

    if (label_.isEmpty()) {
        painter.setPen(QPen(lineColour, lineWidth));
        painter.drawRoundedRect(box, 4, 4);
        return;
    }

    const QFont floatingFont = theme::font(theme::TypeStyle::BodySmall);
    const QFont restingFont = theme::font(theme::TypeStyle::BodyLarge);
    const bool floats = labelFloats();
    const QFont labelFont = floats ? floatingFont : restingFont;
    const QFontMetrics metrics(labelFont);
    const int labelWidth = metrics.horizontalAdvance(label_);

    QRectF labelRect;
    if (floats) {
        // Centred on the box's top edge. With the box at y 8 and a text height of 16, the label
        // spans 0 to 16, which is why the constructor leaves 8 above the box.
        labelRect = QRectF(box_->x() + labelInset, box_->y() - metrics.height() / 2.0, labelWidth,
                           metrics.height());
    } else {
        // The edit's geometry is relative to the box, so the box's own x is added to get field
        // coordinates.
        const int left = edit_->geometry().left() + box_->x() + edit_->textMargins().left() + 2;
        labelRect = QRectF(left, box_->y() + (boxHeight - metrics.height()) / 2.0, labelWidth,
                           metrics.height());
    }

    painter.save();
    if (floats) {
        // The border opens where the label sits.
        QRegion clip(rect());
        // A floating label 40 wide at x 16 leaves a gap from 12 to 60 in the top line.
        clip -= labelRect.adjusted(-notchPadding, 0, notchPadding, 0).toAlignedRect();
        painter.setClipRegion(clip);
    }
    painter.setPen(QPen(lineColour, lineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, 4, 4);
    // Drops the clip before the text is drawn; it excludes the label's own rectangle and would
    // hide the label.
    painter.restore();

    painter.setFont(labelFont);
    painter.setPen(labelColour);
    painter.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter, label_);
}
