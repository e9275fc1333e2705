/*
 * Builds the message shown after a report is written, from a single full path that it splits into
 * file name and folder. The texts can be selected with the mouse for copying, and opening the
 * folder is left to the caller's function.
 */
#include "report_created_dialog.h"

#include "theme/theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* selectableLabel(const QString& text, const QString& objectName, theme::TypeStyle style,
                        QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setFont(theme::font(style));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

ReportCreatedDialog::ReportCreatedDialog(const QString& reportPath,
                                         std::function<void()> openFolder, QWidget* parent)
    : MaterialDialog(parent) {
    setObjectName(QStringLiteral("reportCreatedDialog"));
    // The dialog deletes itself once closed, so a caller must not keep a plain pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    setTitle(QStringLiteral("Rapport de diagnostic"));
    setLeastWidth(440);
    // Splits at the last backslash: C:\Dossier\rapport.zip gives rapport.zip as the name and
    // C:\Dossier as the folder.
    const qsizetype separator = reportPath.lastIndexOf(QLatin1Char('\\'));
    body()->addWidget(selectableLabel(
        QStringLiteral("Le rapport est sur le Bureau. Envoyez-le au support s'il vous le demande."),
        QStringLiteral("reportCreatedText"), theme::TypeStyle::BodyMedium, this));
    body()->addWidget(selectableLabel(reportPath.mid(separator + 1),
                                      QStringLiteral("reportFileName"),
                                      theme::TypeStyle::TitleSmall, this));
    QLabel* folder = selectableLabel(reportPath.left(separator), QStringLiteral("reportFolder"),
                                     theme::TypeStyle::BodySmall, this);
    folder->setProperty("role", QStringLiteral("secondary"));
    body()->addWidget(folder);

    QPushButton* open = addAction(QStringLiteral("Ouvrir le dossier"), QStringLiteral("text"));
    open->setObjectName(QStringLiteral("openReportFolderButton"));
    // The function moves into the connection, so it lives as long as the button. Nothing here
    // closes the dialog: it stays open after the folder is shown.
    connect(open, &QPushButton::clicked, this,
            [openFolder = std::move(openFolder)] { openFolder(); });
    QPushButton* close = addAction(QStringLiteral("Fermer"), QStringLiteral("text"));
    close->setObjectName(QStringLiteral("reportCloseButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}
