#include "progress_button.h"

#include "circular_progress.h"
#include "theme/theme.h"

#include <QApplication>
#include <QStyle>

namespace {

QColor indicatorColour(const QString& variant) {
    const ColorScheme& s = theme::scheme();
    if (variant == QStringLiteral("filled")) {
        return s.onPrimary;
    }
    if (variant == QStringLiteral("tonal")) {
        return s.onSecondaryContainer;
    }
    return s.primary;
}

} // namespace

ProgressButton::ProgressButton(const QString& text, const QString& variant, QWidget* parent)
    : QPushButton(text, parent), label_(text),
      indicator_(new CircularProgress(20, indicatorColour(variant), this)) {
    // The label stays the button's name while the indicator takes its place.
    setAccessibleName(text);
    setProperty("variant", variant);
    setProperty("busy", false);
    indicator_->hide();
}

void ProgressButton::setLabel(const QString& text) {
    label_ = text;
    setAccessibleName(text);
    if (!busy_) {
        setText(text);
    }
}

void ProgressButton::setBusy(bool busy) {
    if (busy == busy_) {
        return;
    }
    busy_ = busy;
    const bool hadFocus = hasFocus();
    if (busy) {
        // Keeps the width of the label so the layout does not move.
        setMinimumWidth(sizeHint().width());
        setText(QString());
    } else {
        setMinimumWidth(0);
        setText(label_);
    }
    setEnabled(!busy);
    // Disabled, the button gives its focus to the next control, which a key
    // pressed meanwhile would change (a field selects its whole text); the
    // focus comes back once the action has ended, unless the user moved it.
    if (busy && hadFocus) {
        lentFocusTo_ = QApplication::focusWidget();
    } else if (!busy && lentFocusTo_ && lentFocusTo_->hasFocus()) {
        setFocus(Qt::OtherFocusReason);
    }
    if (!busy) {
        lentFocusTo_ = nullptr;
    }
    setProperty("busy", busy);
    style()->unpolish(this);
    style()->polish(this);
    placeIndicator();
    indicator_->setVisible(busy);
}

void ProgressButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    placeIndicator();
}

void ProgressButton::placeIndicator() {
    indicator_->move((width() - indicator_->width()) / 2, (height() - indicator_->height()) / 2);
}
