#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QString>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// Asks the user for one existing file with the given extension ("gcm") and
// gives back its Windows path, or nothing when the user cancels: the system's
// open-file dialog on Windows, a dialog that browses the simulated drives
// elsewhere. The dialog outlives `near`, which only places it.
QCoro::Task<std::optional<QString>> chooseConnectionFile(QWidget* near, QString title,
                                                         QString extension);

// The open-file dialog of the simulated machine: its drives, their folders
// and the files with one extension, each folder listed when it is opened.
// Found by tests through its object name "simulatedFileDialog".
class SimulatedFileDialog : public QDialog {
    Q_OBJECT
public:
    SimulatedFileDialog(const QString& title, const QString& extension, QWidget* parent = nullptr);

    // The chosen file's Windows path; empty while none is chosen.
    QString selectedPath() const { return selectedPath_; }
    // Shows the file of this Windows path chosen, as a click on it would.
    void selectPath(const QString& windowsPath);

private:
    void showDrive(int index);
    void list(QTreeWidgetItem* folderItem, const QString& hostFolder);
    void listOnce(QTreeWidgetItem* folderItem);
    void updateSelection();

    QString extension_;
    QString selectedPath_;
    QComboBox* drives_;
    QTreeWidget* tree_;
    QLabel* pathLabel_;
    QPushButton* openButton_;
};
