#include "sage_section.h"

#include "theme/icons.h"
#include "theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QString rgba(QColor color, double alpha) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(alpha);
}

} // namespace

SageSection::SageSection(const QString& iconName, const QString& title, QWidget* parent)
    : QFrame(parent), iconName_(iconName) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(12, 12, 12, 12);
    layout_->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    icon_ = theme::iconLabel(iconName, theme::scheme().onSurfaceVariant, 20, this);
    header->addWidget(icon_);
    title_ = new QLabel(title, this);
    title_->setObjectName(QStringLiteral("sectionTitle"));
    title_->setFont(theme::boldFont(theme::TypeStyle::TitleSmall));
    title_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    header->addWidget(title_, 1);
    layout_->addLayout(header);
}

void SageSection::setTone(QColor tone) {
    icon_->setIcon(iconName_, tone);
    // The frame's own tint, from the status colour the theme gives.
    setStyleSheet(
        QStringLiteral("SageSection { background: %1; border: 1px solid %2; border-radius: 8px; }"
                       "QLabel#sectionTitle { color: %3; }")
            .arg(rgba(tone, 0.08), rgba(tone, 0.35), tone.name()));
}

void SageSection::setContent(QWidget* content) {
    // The old content is destroyed at once and leaves the layout by itself; on the first call the
    // pointer is null and nothing happens. A signal from a widget inside the old content must
    // therefore not lead here directly, but through a queued connection. The new content must be
    // non-null and a different widget.
    delete content_;
    content_ = content;
    content_->setParent(this);
    layout_->addWidget(content_);
    // A reparented widget stays hidden until shown.
    content_->show();
}
