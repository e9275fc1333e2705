/*
 * Ties a temporary folder to the life of one object and turns the platform layer's creation errors
 * into AppError.
 */
#include "update_work_folder.h"

#include "platform/app_error.h"
#include "platform/platform.h"

WorkFolder::WorkFolder() {
    try {
        path_ =
            QString::fromStdString(platform::createPrivateFolder(platform::paths().tempFolder()));
    } catch (const std::exception& error) {
        throw AppError(QString::fromUtf8(error.what()));
    }
}

// Does not run when the constructor raises, so the path here is that of a folder really made.
WorkFolder::~WorkFolder() {
    platform::removeFolderTree(path_.toStdString());
}

void WorkFolder::createFile(const QString& name,
                            std::optional<platform::ExclusiveFile>& file) const {
    try {
        file.emplace((path_ + QLatin1Char('\\') + name).toStdString());
    } catch (const std::exception& error) {
        throw AppError(QString::fromUtf8(error.what()));
    }
}
