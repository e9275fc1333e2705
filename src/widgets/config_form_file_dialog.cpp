#include "config_form_file_dialog.h"

#include "platform/platform.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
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
        const QString root = QLatin1Char(letter) + QStringLiteral(":\\");
        if (QFileInfo(hostPathOf(root)).isDir()) {
            drives.append(root);
        }
    }
    return drives;
}

void placeNear(QWidget* dialog, QWidget* near) {
    if (near) {
        const QRect area = near->window()->frameGeometry();
        dialog->move(area.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
    }
}

#ifdef _WIN32
QCoro::Task<std::optional<QString>> askSystem(QWidget* near, QString title, QString extension) {
    const std::unique_ptr<QFileDialog> dialog(new QFileDialog(nullptr, title));
    dialog->setFileMode(QFileDialog::ExistingFile);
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
    drives_->addItems(simulatedDrives());

    model_ = new QFileSystemModel(this);
    model_->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    model_->setNameFilters({QStringLiteral("*.") + extension_});
    model_->setNameFilterDisables(false);
    model_->setReadOnly(true);

    view_ = new QTreeView(this);
    view_->setObjectName(QStringLiteral("simulatedFileTree"));
    view_->setModel(model_);
    view_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < model_->columnCount(); ++column) {
        view_->hideColumn(column);
    }
    view_->setHeaderHidden(true);

    pathLabel_ = new QLabel(this);
    pathLabel_->setObjectName(QStringLiteral("simulatedFilePath"));
    pathLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QDialogButtonBox(this);
    openButton_ = buttons->addButton(QStringLiteral("Ouvrir"), QDialogButtonBox::AcceptRole);
    openButton_->setObjectName(QStringLiteral("simulatedFileOpen"));
    openButton_->setProperty("variant", QStringLiteral("text"));
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("simulatedFileCancel"));
    cancel->setProperty("variant", QStringLiteral("text"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    layout->addWidget(drives_);
    layout->addWidget(view_, 1);
    layout->addWidget(pathLabel_);
    layout->addWidget(buttons);

    connect(drives_, &QComboBox::currentIndexChanged, this, &SimulatedFileDialog::showDrive);
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &SimulatedFileDialog::updateSelection);
    connect(view_, &QTreeView::doubleClicked, this, [this] {
        if (!selectedPath_.isEmpty()) {
            accept();
        }
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    showDrive(drives_->currentIndex());
}

void SimulatedFileDialog::selectPath(const QString& windowsPath) {
    const QString drive = windowsPath.left(3).toUpper();
    const int driveIndex = drives_->findText(drive, Qt::MatchFixedString);
    if (driveIndex < 0) {
        return;
    }
    drives_->setCurrentIndex(driveIndex);
    const QModelIndex index = model_->index(hostPathOf(windowsPath));
    if (index.isValid()) {
        view_->setCurrentIndex(index);
        view_->scrollTo(index);
    }
}

void SimulatedFileDialog::showDrive(int index) {
    if (index < 0) {
        return;
    }
    const QString root = hostPathOf(drives_->itemText(index));
    view_->setRootIndex(model_->setRootPath(root));
    updateSelection();
}

void SimulatedFileDialog::updateSelection() {
    const QModelIndex current = view_->currentIndex();
    const QFileInfo file = current.isValid() ? model_->fileInfo(current) : QFileInfo();
    const bool chosen = file.isFile() && file.suffix().toLower() == extension_;
    selectedPath_ = chosen ? windowsPathOf(file.absoluteFilePath()) : QString();
    pathLabel_->setText(selectedPath_);
    openButton_->setEnabled(chosen);
}
