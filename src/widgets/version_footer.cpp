/*
 * Shows a version text in a strip that stays hidden until a coroutine has read it. The constructor
 * queues the first read and askAgain starts another; both go through loadVersion, which fills the
 * label before showing the widget.
 */
#include "version_footer.h"

#include "services/version_service.h"
#include "theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <QTimer>

VersionFooter::VersionFooter(QWidget* parent) : QWidget(parent), label_(new QLabel(this)) {
    setObjectName(QStringLiteral("versionFooter"));
    label_->setObjectName(QStringLiteral("versionText"));
    label_->setFont(theme::monospaceFont(11));
    label_->setAlignment(Qt::AlignCenter);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->addWidget(label_);
    hide();
    // Asked from the event loop, so the window shows at once.
    QTimer::singleShot(0, this, [this] { loadVersion(); });
}

QString VersionFooter::text() const {
    return label_->text();
}

void VersionFooter::askAgain() {
    // The returned task is dropped: a QCoro coroutine starts at once and runs on without its task
    // object.
    loadVersion();
}

QCoro::Task<> VersionFooter::loadVersion() {
    // The widget can be destroyed while the read is suspended, so the guarded pointer is tested
    // before any member is touched.
    const QPointer<VersionFooter> self(this);
    const QString version = co_await VersionService::getVersion();
    if (self) {
        label_->setText(QStringLiteral("Version ") + version);
        show();
    }
}

void VersionFooter::paintEvent(QPaintEvent*) {
    // Lets the style sheet paint the strip and its top line on this plain widget.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
