#pragma once

#include "widgets/components/material_dialog.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class CircularProgress;
class InfoBox;
class QLabel;
class QProgressBar;
class QPushButton;
class SelfUpdateController;

// The dashboard's view of the self-update component: the dialog that offers
// a new version with its notes ("Plus tard" / "Installer"), the download's
// progress with its cancel button, the installation and restart, and the
// message of a refused or failed update. Hidden while there is nothing to show.
class SelfUpdateListener : public QWidget {
    Q_OBJECT
public:
    explicit SelfUpdateListener(QWidget* parent = nullptr);

    void bind(SelfUpdateController* controller);
    // The offer's dialog while it is open.
    MaterialDialog* offerDialog() const { return offerDialog_; }

    // "12,5 Mo": sizes as the download shows them.
    static QString sizeText(qint64 bytes);

private:
    void render();
    void openOfferDialog();

    QPointer<SelfUpdateController> controller_;
    QPointer<MaterialDialog> offerDialog_;
    QWidget* progressCard_;
    QLabel* progressTitle_;
    QLabel* progressNote_;
    QProgressBar* progressBar_;
    QLabel* progressText_;
    QPushButton* cancelButton_;
    CircularProgress* busy_;
    InfoBox* notice_;
};

// In a version started again after a newer one failed to start: says so on
// the standard output and in the window's notification.
QCoro::Task<> announceRollBack(QPointer<QWidget> window);
