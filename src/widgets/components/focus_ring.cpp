/*
 * Draws a focus ring over a button that has just been focused from the keyboard, and takes it away
 * when focus leaves. One application-wide event filter notes whether the last input was a key or a
 * click, and consults that note when a focus change arrives. The ring is a child of the focused
 * control and may be destroyed with it, so it is held through a QPointer.
 */
#include "focus_ring.h"

#include "theme/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QPainter>

namespace {

FocusRing* installed = nullptr;

// Drawn over the whole control, following its size; clicks go through it.
class Ring : public QWidget {
public:
    explicit Ring(QWidget* control) : QWidget(control) {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        control->installEventFilter(this);
        setGeometry(control->rect());
        show();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
        }
        return false;
    }

    // Buttons, switches and icon buttons are fully rounded. A dark line with a
    // light one inside it, as Windows draws its focus: it shows on a filled
    // button as on the page.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the path runs half a width further in than `inset`. On
        // a 100 by 40 control, ring(0, 2) covers 0 to 2 with radius 19 and ring(2, 1) covers 2 to
        // 3 with radius 17.5: the two touch without overlapping.
        const auto ring = [&painter, this](qreal inset, qreal width, QColor colour) {
            const qreal middle = inset + width / 2;
            const QRectF line = QRectF(rect()).adjusted(middle, middle, -middle, -middle);
            const qreal radius = std::min(line.width(), line.height()) / 2;
            painter.setPen(QPen(colour, width));
            painter.drawRoundedRect(line, radius, radius);
        };
        ring(0, 2, theme::scheme().onSurface);
        ring(2, 1, theme::scheme().surfaceContainerLowest);
    }
};

bool cameFromTheKeyboard(const QFocusEvent* event) {
    return event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
           event->reason() == Qt::ShortcutFocusReason;
}

} // namespace

FocusRing::FocusRing(QObject* parent) : QObject(parent) {}

void FocusRing::install(QApplication& app) {
    if (!installed) {
        installed = new FocusRing(&app);
        app.installEventFilter(installed);
        QObject::connect(installed, &QObject::destroyed, [] { installed = nullptr; });
    }
}

QWidget* FocusRing::ringedControl() {
    return installed && installed->ring_ ? installed->ring_->parentWidget() : nullptr;
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        // An application filter runs before the receiver, so a Tab press is noted before the focus
        // change it causes.
        keyboardLast_ = true;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
        keyboardLast_ = false;
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        if (auto* control = qobject_cast<QAbstractButton*>(watched)) {
            if (event->type() == QEvent::FocusOut) {
                unring(control);
            } else if (keyboardLast_ && cameFromTheKeyboard(static_cast<QFocusEvent*>(event))) {
                // The reason alone is not enough: focusNextPrevChild() reports Tab even when no
                // key was pressed.
                ring(control);
            }
        }
        break;
    default:
        break;
    }
    return false;
}

void FocusRing::ring(QWidget* control) {
    delete ring_.data();
    ring_ = new Ring(control);
}

void FocusRing::unring(QWidget* control) {
    // The ring may already have gone with its control, or sit on another one by now.
    if (ring_ && ring_->parentWidget() == control) {
        delete ring_.data();
    }
}
