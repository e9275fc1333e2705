/*
 * Keeps one transient message per main window in a small floating window of its own. A request
 * climbs from the asking widget to the main window, finds or creates the host among its children,
 * then fills, places and shows it and starts a timed dismissal. The generation counter ties these
 * steps together: a new message or a dismissal raises it, so a timer acts only while its own
 * message is still current. Moves and resizes of the main window reach the host through an event
 * filter.
 */
#include "notifications.h"

#include "accessibility.h"
#include "platform/clock.h"
#include "theme/theme.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {

constexpr int edgeMargin = 8;
constexpr int narrowest = 344;
constexpr int widest = 672;

// window() stops at a dialog, which is a window itself, so the climb goes on through the dialog's
// parent until a window without a parent is reached.
QWidget* mainWindowOf(QWidget* widget) {
    QWidget* window = widget->window();
    while (window->parentWidget()) {
        window = window->parentWidget()->window();
    }
    return window;
}

QColor colourOf(NotificationKind kind) {
    switch (kind) {
    case NotificationKind::Success:
        return theme::statusGreen();
    case NotificationKind::Failure:
        return theme::statusRed();
    case NotificationKind::Warning:
        return theme::statusOrange();
    }
    return theme::statusRed();
}

} // namespace

void showNotification(QWidget* from, const QString& text, NotificationKind kind,
                      std::chrono::milliseconds duration) {
    NotificationHost::ensureFor(from)->notify(text, kind, duration);
}

NotificationHost::NotificationHost(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                              Qt::WindowDoesNotAcceptFocus),
      mainWindow_(mainWindow), text_(new QLabel(this)) {
    installAccessibleInterfaces();
    setObjectName(QStringLiteral("notificationHost"));
    // Together with the window flags, keeps the keyboard focus where it was when a message
    // appears.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    text_->setObjectName(QStringLiteral("notificationText"));
    text_->setFont(theme::font(theme::TypeStyle::BodyMedium));
    text_->setWordWrap(true);
    // The message can be copied, such as an error to pass on.
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->addWidget(text_);
    mainWindow_->installEventFilter(this);
}

void NotificationHost::notify(const QString& text, NotificationKind kind,
                              std::chrono::milliseconds duration) {
    ++generation_;
    kind_ = kind;
    text_->setText(text);
    // Comes after the text is set, because the size is computed from it.
    place();
    show();
    raise();
    // The colour follows kind_, and show() does nothing on a host that is already visible, so the
    // repaint is asked for here.
    update();
    dismissAfter(duration, generation_);
    // Screen readers say it at once, wherever the focus is.
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    emit notified(text, kind);
}

void NotificationHost::dismiss() {
    ++generation_;
    kind_.reset();
    hide();
}

QString NotificationHost::currentText() const {
    return isShowing() ? text_->text() : QString();
}

std::optional<NotificationKind> NotificationHost::currentKind() const {
    return isShowing() ? kind_ : std::nullopt;
}

NotificationHost* NotificationHost::of(QWidget* anyWidgetOfTheWindow) {
    return mainWindowOf(anyWidgetOfTheWindow)
        ->findChild<NotificationHost*>(QString(), Qt::FindDirectChildrenOnly);
}

NotificationHost* NotificationHost::ensureFor(QWidget* anyWidgetOfTheWindow) {
    if (NotificationHost* host = of(anyWidgetOfTheWindow)) {
        return host;
    }
    return new NotificationHost(mainWindowOf(anyWidgetOfTheWindow));
}

// With two messages in a row, the first timer wakes with generation 1, finds 2 and leaves the
// second message alone.
QCoro::Task<> NotificationHost::dismissAfter(std::chrono::milliseconds duration,
                                             quint64 generation) {
    // The host can be deleted with its main window during the sleep, so no member is touched
    // before this pointer is checked.
    const QPointer<NotificationHost> self(this);
    co_await platform::clock().sleep(duration);
    // A newer notification has its own time.
    if (self && self->generation_ == generation) {
        self->dismiss();
    }
}

bool NotificationHost::eventFilter(QObject* watched, QEvent* event) {
    // A hidden host need not follow, since notify() places it again before showing it.
    if (watched == mainWindow_ && isVisible() &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void NotificationHost::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 4, 4);
    painter.fillPath(shape, kind_ ? colourOf(*kind_) : theme::statusRed());
}

// The main window's width wins over the lower limit: at 300 wide, 284 is available and the host
// takes 284, not 344. At 1000 wide, a text of 200 wants 232, is raised to 344 and starts 328 from
// the left edge.
void NotificationHost::place() {
    const QRect area = mainWindow_->geometry();
    const int available = std::max(0, area.width() - 2 * edgeMargin);
    const QMargins margins = layout()->contentsMargins();
    const int wanted = text_->sizeHint().width() + margins.left() + margins.right();
    const int width = std::min({available, widest, std::max(narrowest, wanted)});
    const int textWidth = width - margins.left() - margins.right();
    const int height =
        std::max(48, text_->heightForWidth(textWidth) + margins.top() + margins.bottom());
    // QRect::bottom() is one less than top plus height, hence the + 1.
    setGeometry(area.left() + (area.width() - width) / 2, area.bottom() + 1 - edgeMargin - height,
                width, height);
}
