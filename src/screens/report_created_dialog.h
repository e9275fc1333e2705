#pragma once

#include "widgets/components/material_dialog.h"

#include <QString>
#include <functional>

// Says where the diagnostic report was written: its file name, the folder in
// small type, "Ouvrir le dossier", which shows it in the file manager, and
// "Fermer".
class ReportCreatedDialog : public MaterialDialog {
    Q_OBJECT
public:
    ReportCreatedDialog(const QString& reportPath, std::function<void()> openFolder,
                        QWidget* parent = nullptr);
};
