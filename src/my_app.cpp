#include "my_app.h"

#include "providers/auth_provider.h"
#include "screens/home_screen.h"
#include "screens/login_screen.h"
#include "widgets/app_with_version.h"
#include "widgets/components/circular_progress.h"
#include "widgets/components/notifications.h"
#include "widgets/version_footer.h"

#include <QEvent>
#include <QVBoxLayout>

namespace {

QWidget* waitingPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("waitingPage"));
    auto* column = new QVBoxLayout(page);
    column->addWidget(new CircularProgress, 0, Qt::AlignCenter);
    return page;
}

} // namespace

MyApp::MyApp(QWidget* parent)
    : QWidget(parent), auth_(std::make_unique<AuthProvider>()), rootSlot_(new QWidget) {
    setObjectName(QStringLiteral("myApp"));
    setWindowTitle(QStringLiteral("Talvora Manager"));
    resize(1000, 760);
    setMinimumSize(800, 600);

    auto* slotLayout = new QVBoxLayout(rootSlot_);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    // Matches rootKind_, which starts as Waiting, so switchRoot keeps this page until the provider
    // is initialized.
    rootScreen_ = waitingPage();
    slotLayout->addWidget(rootScreen_);
    root_ = new AppWithVersion(rootSlot_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(root_);

    new NotificationHost(this);
    connect(auth_.get(), &AuthProvider::changed, this, &MyApp::switchRoot);
}

MyApp::~MyApp() {
    // Cut the pages' ties to the window first: deleting one below would otherwise call forgetPage,
    // which could touch root_ after its own deletion.
    for (const QPointer<QWidget>& page : pages_) {
        if (page) {
            page->removeEventFilter(this);
            disconnect(page, nullptr, this, nullptr);
        }
    }
    // The screens observe the provider: they go first. A child may delete
    // another on its way out (a page takes its popup with it), so each one is
    // deleted only while it still exists.
    QList<QPointer<QWidget>> children;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        children.append(child);
    }
    for (const QPointer<QWidget>& child : children) {
        delete child.data();
    }
}

void MyApp::switchRoot() {
    const RootKind wanted = !auth_->isInitialized()    ? RootKind::Waiting
                            : auth_->isAuthenticated() ? RootKind::Home
                                                       : RootKind::Login;
    if (wanted == rootKind_) {
        return;
    }
    rootKind_ = wanted;
    QWidget* previous = rootScreen_;
    switch (wanted) {
    case RootKind::Waiting:
        rootScreen_ = waitingPage();
        break;
    case RootKind::Home:
        rootScreen_ = new HomeScreen(*auth_, rootSlot_);
        break;
    case RootKind::Login:
        rootScreen_ = new LoginScreen(*auth_, rootSlot_);
        break;
    }
    rootSlot_->layout()->addWidget(rootScreen_);
    // A version that could not be read shows "1.0.0" until a later read succeeds.
    root_->footer()->askAgain();
    // The old screen may be the one whose signal got us here: it goes later,
    // and it is hidden now so that its state and timers stop.
    previous->hide();
    previous->deleteLater();
}

void MyApp::pushPage(QWidget* page) {
    page->setParent(this);
    // Child widgets do not fill their background by default, so a page underneath would show
    // through.
    page->setAutoFillBackground(true);
    page->setGeometry(rect());
    pages_.emplace_back(page);
    root_->hide();
    // Installed only after setParent, which hides a widget that was visible: the filter would take
    // that for the page closing.
    page->installEventFilter(this);
    connect(page, &QObject::destroyed, this, [this, page] { forgetPage(page); });
    page->show();
    page->raise();
}

QWidget* MyApp::topPage() const {
    for (auto it = pages_.rbegin(); it != pages_.rend(); ++it) {
        if (*it) {
            return *it;
        }
    }
    return nullptr;
}

// Runs twice for a page that hides itself, from the event filter and again when the page is
// destroyed; the second call finds nothing to remove. On destruction the QPointer is already null,
// and page serves only as an address to compare.
void MyApp::forgetPage(QWidget* page) {
    std::erase_if(pages_, [page](const QPointer<QWidget>& p) { return !p || p == page; });
    if (pages_.empty()) {
        root_->show();
    }
}

bool MyApp::eventFilter(QObject* watched, QEvent* event) {
    // A page closes when it hides itself; the window's own hiding does not count.
    if (event->type() == QEvent::HideToParent) {
        auto* page = static_cast<QWidget*>(watched);
        page->removeEventFilter(this);
        forgetPage(page);
        // Deletion waits for the event loop because the page is still inside its own hide call.
        page->deleteLater();
    }
    return QWidget::eventFilter(watched, event);
}

void MyApp::resizeEvent(QResizeEvent* event) {
    // Pages belong to no layout, so the window has to size them itself, covered ones included.
    for (const QPointer<QWidget>& page : pages_) {
        if (page) {
            page->setGeometry(rect());
        }
    }
    QWidget::resizeEvent(event);
}
