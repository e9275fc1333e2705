#pragma once

#include "platform/private_files.h"

#include <QString>
#include <optional>

// The private folder of one update or installation: made fresh under the
// user's temporary folder with a random name, owner-only, and removed with
// everything in it when this object goes away.
class WorkFolder {
public:
    // Raises AppError when the folder cannot be made.
    WorkFolder();
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // Windows path text.
    const QString& path() const { return path_; }
    // Creates a new file in the folder, exclusively, into the given place.
    // Raises AppError.
    void createFile(const QString& name, std::optional<platform::ExclusiveFile>& file) const;

private:
    QString path_;
};
