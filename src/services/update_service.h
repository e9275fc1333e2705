#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

#include "models/release_info.h"

// Decides whether the dashboard offers an API release, and installs one in
// place with a backup of the previous version. Holds no state.
class UpdateService {
public:
    using ProgressCallback = std::function<void(const QString&)>;

    static QCoro::Task<std::optional<ReleaseInfo>> getLatestApiReleaseInfo();
    // Never raises: a failure on the way prints a line and answers false.
    static QCoro::Task<bool> isUpdateApiAvailable(std::optional<ReleaseInfo> release);
    // Raises AppError when a step fails; onProgress hears each step before it runs.
    static QCoro::Task<> performUpdate(ReleaseInfo release, ProgressCallback onProgress);

private:
    static int compareVersions(const QString& a, const QString& b);

    static QCoro::Task<> downloadFile(QString url, QString path);
    static QCoro::Task<> extractZip(QString archivePath, QString targetFolder);
    static QCoro::Task<> copyDirectory(QString source, QString target);
    static QCoro::Task<> cleanup(QString archivePath, QString extractFolder);

    static void checkDownload(const ReleaseInfo& release);
    static QCoro::Task<> verifyArchive(ReleaseInfo release, QString archivePath);
    static QCoro::Task<> waitUntilStopped();
    static QCoro::Task<> moveToBackup(QString installFolder);
};
