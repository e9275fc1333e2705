#include "config_form_sql_errors.h"

#include "theme/icons.h"
#include "theme/theme.h"
#include "widgets/components/material_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The text can be selected with the mouse, so that a message can be copied, and it wraps to the
// width it is given.
QLabel* selectable(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFont(theme::font(theme::TypeStyle::BodyMedium));
    label->setWordWrap(true);
    return label;
}

QLabel* heading(const QString& text, QWidget* parent) {
    QLabel* label = selectable(text, parent);
    label->setFont(theme::boldFont(theme::TypeStyle::TitleSmall));
    return label;
}

// The icon keeps its size at the top of a message that wraps over several lines, while the text
// takes the remaining width. The object name is shared by all rows of one call.
void addLines(QVBoxLayout* column, const QStringList& lines, const QString& iconName,
              const QColor& colour, const QString& objectName) {
    for (const QString& line : lines) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(theme::iconLabel(iconName, colour, 20), 0, Qt::AlignTop);
        // No parent is needed here: the label gets one when its row joins the column, whose layout
        // already belongs to the content widget.
        QLabel* text = selectable(line, nullptr);
        text->setObjectName(objectName);
        row->addWidget(text, 1);
        column->addLayout(row);
    }
}

} // namespace

void showSqlErrorsDialog(QWidget* parent, const QStringList& errors, const QStringList& warnings) {
    auto* dialog = new MaterialDialog(parent);
    dialog->setObjectName(QStringLiteral("sqlErrorsDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setTitle(QStringLiteral("Erreurs de configuration SQL"));

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(8);
    column->addWidget(heading(QStringLiteral("Les erreurs suivantes ont été détectées:"), content));
    addLines(column, errors, QStringLiteral("error"), theme::statusRed(),
             QStringLiteral("sqlError"));
    if (!warnings.isEmpty()) {
        column->addSpacing(8);
        column->addWidget(heading(QStringLiteral("Avertissements:"), content));
        addLines(column, warnings, QStringLiteral("warning"), theme::statusOrange(),
                 QStringLiteral("sqlWarning"));
    }
    // Takes up the spare height, so that a few short messages stay together at the top.
    column->addStretch();

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("sqlErrorsScroll"));
    scroll->setWidget(content);
    // The content follows the width of the view, which makes long messages wrap instead of running
    // out sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumSize(560, 280);
    dialog->body()->addWidget(scroll);

    QPushButton* close = dialog->addAction(QStringLiteral("Fermer"), QStringLiteral("text"));
    close->setObjectName(QStringLiteral("sqlErrorsClose"));
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    // open returns at once, which is why the dialog lives on the heap and relies on
    // WA_DeleteOnClose.
    dialog->open();
}
