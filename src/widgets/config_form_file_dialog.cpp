#include "config_form_file_dialog.h"

#include "platform/platform.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <qcorosignal.h>

namespace {

QString hostPathOf(const QString& windowsPath) {
    return QString::fromStdString(platform::paths().toHost(windowsPath.toStdString()).string());
}

QString windowsPathOf(const QString& hostPath) {
    return QString::fromStdString(platform::paths().fromHost(hostPath.toStdString()));
}

// The drives of the simulated machine: the letters whose root folder exists.
QStringList simulatedDrives() {
    QStringList drives;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        // Each root has exactly three characters, as in "C:\", and selectPath() relies on that
        // when it cuts a path apart.
        const QString root = QLatin1Char(letter) + QStringLiteral(":\\");
        if (QFileInfo(hostPathOf(root)).isDir()) {
            drives.append(root);
        }
    }
    return drives;
}

// Centres the dialog on the window that holds the given widget, or leaves its position alone when
// there is none. Over a window of 1000 by 800 at the origin, a dialog of 640 by 440 goes to (179,
// 179).
void placeNear(QWidget* dialog, QWidget* near) {
    if (near) {
        const QRect area = near->window()->frameGeometry();
        dialog->move(area.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
    }
}

#ifdef _WIN32
QCoro::Task<std::optional<QString>> askSystem(QWidget* near, QString title, QString extension) {
    // The dialog has no parent, so closing the caller's window does not delete it; the coroutine
    // owns it until it returns.
    const std::unique_ptr<QFileDialog> dialog(new QFileDialog(nullptr, title));
    dialog->setFileMode(QFileDialog::ExistingFile);
    // The extension comes without a dot: "gcm" gives the filter "(*.gcm)".
    dialog->setNameFilter(QStringLiteral("(*.%1)").arg(extension));
    dialog->setWindowModality(Qt::ApplicationModal);
    placeNear(dialog.get(), near);
    dialog->open();
    const int result = co_await qCoro(dialog.get(), &QDialog::finished);
    if (result != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        co_return std::nullopt;
    }
    co_return QDir::toNativeSeparators(dialog->selectedFiles().constFirst());
}
#else
QCoro::Task<std::optional<QString>> askSimulated(QWidget* near, QString title, QString extension) {
    const std::unique_ptr<SimulatedFileDialog> dialog(new SimulatedFileDialog(title, extension));
    dialog->setWindowModality(Qt::ApplicationModal);
    // The neighbouring widget is used before the wait only, since it may be gone by the time the
    // user answers.
    placeNear(dialog.get(), near);
    dialog->open();
    const int result = co_await qCoro(dialog.get(), &QDialog::finished);
    if (result != QDialog::Accepted || dialog->selectedPath().isEmpty()) {
        co_return std::nullopt;
    }
    co_return dialog->selectedPath();
}
#endif

} // namespace

QCoro::Task<std::optional<QString>> chooseConnectionFile(QWidget* near, QString title,
                                                         QString extension) {
#ifdef _WIN32
    return askSystem(near, std::move(title), std::move(extension));
#else
    return askSimulated(near, std::move(title), std::move(extension));
#endif
}

SimulatedFileDialog::SimulatedFileDialog(const QString& title, const QString& extension,
                                         QWidget* parent)
    : QDialog(parent), extension_(extension.toLower()) {
    setObjectName(QStringLiteral("simulatedFileDialog"));
    setProperty("dialog", true);
    setWindowTitle(title);
    resize(640, 440);

    drives_ = new QComboBox(this);
    drives_->setObjectName(QStringLiteral("simulatedFileDrives"));
    drives_->setAccessibleName(QStringLiteral("Lecteur"));
    drives_->addItems(simulatedDrives());

    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("simulatedFileTree"));
    tree_->setAccessibleName(QStringLiteral("Dossiers et fichiers"));
    tree_->setHeaderHidden(true);

    pathLabel_ = new QLabel(this);
    pathLabel_->setObjectName(QStringLiteral("simulatedFilePath"));
    pathLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QDialogButtonBox(this);
    openButton_ = buttons->addButton(QStringLiteral("Ouvrir"), QDialogButtonBox::AcceptRole);
    openButton_->setObjectName(QStringLiteral("simulatedFileOpen"));
    openButton_->setProperty("variant", QStringLiteral("text"));
    // Enter opens the chosen file, as in the system's dialog.
    openButton_->setDefault(true);
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("simulatedFileCancel"));
    cancel->setProperty("variant", QStringLiteral("text"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    layout->addWidget(drives_);
    layout->addWidget(tree_, 1);
    layout->addWidget(pathLabel_);
    layout->addWidget(buttons);

    connect(drives_, &QComboBox::currentIndexChanged, this, &SimulatedFileDialog::showDrive);
    connect(tree_, &QTreeWidget::itemExpanded, this, &SimulatedFileDialog::listOnce);
    connect(tree_, &QTreeWidget::currentItemChanged, this, &SimulatedFileDialog::updateSelection);
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!selectedPath_.isEmpty()) {
            accept();
        }
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    showDrive(drives_->currentIndex());
}

// Walks down the tree one name at a time. "C:\Data\a.gcm" selects drive "C:\", finds "Data",
// expands it and then looks for "a.gcm" among its children. Case is ignored throughout. An unknown
// drive or name ends the walk without choosing an item, though folders opened on the way stay
// open.
void SimulatedFileDialog::selectPath(const QString& windowsPath) {
    const int driveIndex = drives_->findText(windowsPath.left(3), Qt::MatchFixedString);
    if (driveIndex < 0) {
        return;
    }
    drives_->setCurrentIndex(driveIndex);
    QTreeWidgetItem* parent = tree_->invisibleRootItem();
    QTreeWidgetItem* found = nullptr;
    for (const QString& name : windowsPath.mid(3).split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        if (found) {
            // Expanding emits itemExpanded, and listOnce() fills the folder during this call, so
            // its children are there for the search below.
            found->setExpanded(true);
            parent = found;
        }
        found = nullptr;
        for (int i = 0; i < parent->childCount() && !found; ++i) {
            if (parent->child(i)->text(0).compare(name, Qt::CaseInsensitive) == 0) {
                found = parent->child(i);
            }
        }
        if (!found) {
            return;
        }
    }
    tree_->setCurrentItem(found);
}

void SimulatedFileDialog::showDrive(int index) {
    tree_->clear();
    // The index is -1 when no simulated drive exists; the tree then stays empty.
    if (index >= 0) {
        list(tree_->invisibleRootItem(), hostPathOf(drives_->itemText(index)));
    }
    // Called directly so that the path and the button are also brought up to date when no current
    // item changed, as on the first call.
    updateSelection();
}

// Folders first, then the files with the extension, each group by name as
// Windows shows them.
void SimulatedFileDialog::list(QTreeWidgetItem* folderItem, const QString& hostFolder) {
    const QDir folder(hostFolder);
    const QFileInfoList folders =
        folder.entryInfoList(QDir::AllDirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
    for (const QFileInfo& entry : folders) {
        auto* item = new QTreeWidgetItem(folderItem, {entry.fileName()});
        item->setIcon(0, folderIcon);
        item->setData(0, Qt::UserRole, entry.absoluteFilePath());
        // The folder has not been read yet, so it shows an expand arrow without having children.
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    for (const QFileInfo& entry :
         folder.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        // Only the last suffix counts, compared in lower case like extension_: "Base.GCM" matches
        // "gcm".
        if (entry.suffix().toLower() == extension_) {
            auto* item = new QTreeWidgetItem(folderItem, {entry.fileName()});
            item->setIcon(0, fileIcon);
            item->setData(0, Qt::UserRole, entry.absoluteFilePath());
        }
    }
}

// Reads a folder when it is first expanded. One that already has children is not read again, so
// later changes on disk show only after the drive is listed anew.
void SimulatedFileDialog::listOnce(QTreeWidgetItem* folderItem) {
    if (folderItem->childCount() == 0) {
        list(folderItem, folderItem->data(0, Qt::UserRole).toString());
        // From here on the arrow depends on real children, so a folder with nothing to show loses
        // it.
        folderItem->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    }
}

void SimulatedFileDialog::updateSelection() {
    const QTreeWidgetItem* current = tree_->currentItem();
    const QFileInfo file(current ? current->data(0, Qt::UserRole).toString() : QString());
    // A folder can be the current item but not the choice; it leaves the path empty and the open
    // button disabled.
    const bool chosen = current && file.isFile();
    selectedPath_ = chosen ? windowsPathOf(file.absoluteFilePath()) : QString();
    pathLabel_->setText(selectedPath_);
    openButton_->setEnabled(chosen);
}
