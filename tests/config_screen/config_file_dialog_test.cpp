// The open-file dialog of the simulated machine: it browses the simulated
// drives, shows only the wanted extension and gives back a Windows path.
#include "support/run_task.h"
#include "support/test_machine.h"
#include "widgets/config_form_file_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using test_support::runTask;
using namespace Qt::StringLiterals;

namespace {

// Hidden top-level widgets are skipped, so a dialog that was closed but not yet destroyed is not
// taken for the open one. The result is null when nothing matches or the widget has another class,
// which the tests check before using it.
SimulatedFileDialog* openDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == u"simulatedFileDialog"_s && widget->isVisible()) {
            return qobject_cast<SimulatedFileDialog*>(widget);
        }
    }
    return nullptr;
}

// Lists the direct children only, in the order the tree shows them, so comparing with a list also
// tests the sorting.
QStringList names(const QTreeWidgetItem* parent) {
    QStringList shown;
    for (int i = 0; i < parent->childCount(); ++i) {
        shown.append(parent->child(i)->text(0));
    }
    return shown;
}

} // namespace

class TestConfigFileDialog : public QObject {
    Q_OBJECT

private slots:
    void givesBackTheChosenFilesWindowsPath() {
        test_support::TestMachine machine;
        machine.writeFile(u"C:\\Sage\\Societe.gcm"_s, "gcm");
        machine.writeFile(u"C:\\Sage\\Bijou.GCM"_s, "gcm");
        machine.writeFile(u"C:\\Sage\\Societe.mae"_s, "mae");
        machine.writeFile(u"C:\\lisez-moi.gcm.txt"_s, "txt");
        machine.makeFolder(u"D:\\Données"_s);

        // The task is kept and not run to its end: the dialog must already be visible when this
        // call returns, and the answer is collected after the click.
        auto choosing = chooseConnectionFile(
            nullptr, u"Sélectionner le fichier de connexion commerciale (.gcm)"_s, u"gcm"_s);
        SimulatedFileDialog* dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(),
                 u"Sélectionner le fichier de connexion commerciale (.gcm)"_s);
        auto* drives = dialog->findChild<QComboBox*>(u"simulatedFileDrives"_s);
        QVERIFY(drives->findText(u"C:\\"_s) >= 0);
        QVERIFY(drives->findText(u"D:\\"_s) >= 0);
        auto* tree = dialog->findChild<QTreeWidget*>(u"simulatedFileTree"_s);
        QVERIFY(names(tree->invisibleRootItem()).contains(u"Sage"_s));
        QVERIFY(!names(tree->invisibleRootItem()).contains(u"lisez-moi.gcm.txt"_s));
        auto* open = dialog->findChild<QPushButton*>(u"simulatedFileOpen"_s);
        QVERIFY(!open->isEnabled());

        // The path is given in lower case on purpose; the label and the result must show the
        // spelling the file was created with.
        dialog->selectPath(u"c:\\sage\\societe.gcm"_s);
        const QTreeWidgetItem* sage = tree->currentItem()->parent();
        // Bijou.GCM proves that the extension is matched whatever its case, and the absent
        // Societe.mae that other files are filtered out inside folders too.
        QCOMPARE(names(sage), (QStringList{u"Bijou.GCM"_s, u"Societe.gcm"_s}));
        QCOMPARE(dialog->findChild<QLabel*>(u"simulatedFilePath"_s)->text(),
                 u"C:\\Sage\\Societe.gcm"_s);
        QVERIFY(open->isEnabled());
        QTest::mouseClick(open, Qt::LeftButton);

        QCOMPARE(runTask(std::move(choosing)), std::optional<QString>(u"C:\\Sage\\Societe.gcm"_s));
    }

    void aFolderCannotBeChosen() {
        test_support::TestMachine machine;
        machine.writeFile(u"C:\\Sage\\Societe.mae"_s, "mae");

        auto choosing = chooseConnectionFile(nullptr, u"Titre"_s, u"mae"_s);
        SimulatedFileDialog* dialog = openDialog();
        QVERIFY(dialog);
        dialog->selectPath(u"C:\\Sage"_s);
        QCOMPARE(dialog->selectedPath(), QString());
        QVERIFY(!dialog->findChild<QPushButton*>(u"simulatedFileOpen"_s)->isEnabled());
        dialog->selectPath(u"C:\\Sage\\Societe.mae"_s);
        QCOMPARE(dialog->selectedPath(), u"C:\\Sage\\Societe.mae"_s);
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"simulatedFileCancel"_s),
                          Qt::LeftButton);

        // A file was selected when Cancel was clicked, so this shows that the selection alone
        // never becomes the answer.
        QCOMPARE(runTask(std::move(choosing)), std::nullopt);
    }
};

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(TestConfigFileDialog)
#include "config_file_dialog_test.moc"
