#include "config_screen.h"

#include "page_host.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "widgets/components/accessibility.h"
#include "widgets/components/reading_order.h"
#include "widgets/config_form.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QWidget* titleBar(ConfigScreen* screen) {
    auto* bar = new QWidget(screen);
    bar->setObjectName(QStringLiteral("configTitleBar"));
    bar->setFixedHeight(64);
    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("configBack"));
    back->setIcon(theme::icon(QStringLiteral("arrow_back"), theme::scheme().onSurface));
    back->setIconSize(QSize(24, 24));
    back->setFixedSize(40, 40);
    back->setAutoRaise(true);
    setIconControlText(back, QStringLiteral("Retour"));
    QObject::connect(back, &QToolButton::clicked, screen, &ConfigScreen::closePage);
    auto* title = new QLabel(QStringLiteral("Configuration"), bar);
    title->setObjectName(QStringLiteral("configTitle"));
    title->setFont(theme::font(theme::TypeStyle::TitleLarge));
    title->setAlignment(Qt::AlignCenter);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 12, 8, 12);
    row->addWidget(back);
    row->addWidget(title, 1);
    row->addSpacing(40);
    return bar;
}

} // namespace

ConfigScreen::ConfigScreen(std::function<void()> onSaved, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("configScreen"));
    setAutoFillBackground(true);
    const QPointer<ConfigScreen> self(this);
    // The opener hears of a stored record even when the page was left during
    // the save. The page goes away after the form has shown its notification,
    // which belongs to the window and stays.
    form_ = new ConfigForm([self, onSaved = std::move(onSaved)](const AppConfig&) {
        if (onSaved) {
            onSaved();
        }
        if (self) {
            QTimer::singleShot(0, self, &ConfigScreen::closePage);
        }
    });
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("configScroll"));
    scroll->setWidget(form_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Tab goes through the fields, and the page scrolls to each.
    scroll->setFocusPolicy(Qt::NoFocus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(titleBar(this));
    layout->addWidget(scroll, 1);
    followReadingOrder(this);
}

ConfigScreen::~ConfigScreen() {
    announceClosed();
}

void ConfigScreen::closePage() {
    // Waiters are told while the page still exists. Deletion is left to the event loop, so the
    // click handler that led here can finish; the destructor's own announcement then does nothing.
    announceClosed();
    hide();
    deleteLater();
}

void ConfigScreen::announceClosed() {
    if (!closedAnnounced_) {
        // Set before the signal goes out, so a slot that closes the page again cannot cause a
        // second one.
        closedAnnounced_ = true;
        emit closed();
    }
}

ConfigScreen* showConfigScreen(QWidget* from, std::function<void()> onSaved) {
    auto* screen = new ConfigScreen(std::move(onSaved));
    if (PageHost* host = PageHost::of(from)) {
        host->pushPage(screen);
        return screen;
    }
    // Outside the manager's window (a window of its own): cover it whole.
    QWidget* window = from->window();
    screen->setParent(window);
    screen->setGeometry(window->rect());
    window->installEventFilter(screen);
    screen->show();
    screen->raise();
    return screen;
}

// Opened over a window, the page keeps covering it when it is resized.
bool ConfigScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    // The base class does not consume the event, so the window still handles its own resize.
    return QWidget::eventFilter(watched, event);
}
