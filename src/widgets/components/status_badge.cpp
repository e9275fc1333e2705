/*
 * Sets up a label of fixed height and recolours it through a style sheet that is rebuilt with each
 * status.
 */
#include "status_badge.h"

#include "theme/theme.h"

StatusBadge::StatusBadge(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("statusBadge"));
    QFont badgeFont = theme::font(theme::TypeStyle::LabelMedium);
    badgeFont.setWeight(QFont::Bold);
    setFont(badgeFont);
    setAlignment(Qt::AlignCenter);
    setFixedHeight(24);
    // Maximum makes the size hint the upper limit, so a layout cannot stretch the badge beyond its
    // text and padding.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void StatusBadge::setStatus(const QString& text, QColor background, QColor foreground) {
    background_ = background;
    foreground_ = foreground;
    setText(text);
    // The radius is half the fixed height of 24, which makes the ends round; change both together.
    setStyleSheet(QStringLiteral("StatusBadge { background: %1; color: %2; border-radius: 12px; "
                                 "padding: 0px 12px; }")
                      .arg(theme::cssColor(background), theme::cssColor(foreground)));
}
