/*
 * Stacks the given content above a new version footer, without margins or a gap between them.
 */
#include "app_with_version.h"

#include "version_footer.h"

#include <QVBoxLayout>

AppWithVersion::AppWithVersion(QWidget* content, QWidget* parent)
    : QWidget(parent), content_(content), footer_(new VersionFooter(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Stretch 1 against the footer's 0 gives the content the spare height; the layout also makes
    // it a child of this widget.
    column->addWidget(content_, 1);
    column->addWidget(footer_);
}
