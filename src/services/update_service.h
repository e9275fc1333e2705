#pragma once

#include "models/release_info.h"
#include "services/release/zip_extraction.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace platform {
class ExclusiveFile;
}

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

    // The file steps work in a private folder of their own (update_service_files.cpp).
    static QCoro::Task<> downloadFile(const ReleaseInfo& release, platform::ExclusiveFile& archive);
    static zip_extraction::Digests extractZip(const platform::ExclusiveFile& archive,
                                              const QString& targetFolder);
    static void copyDirectory(const QString& source, const QString& target,
                              const zip_extraction::Digests& expected);
    static void cleanup(const QString& workFolder);

    static void checkDownload(const ReleaseInfo& release);
    // The offered release as its signed descriptor gives it.
    static QCoro::Task<ReleaseInfo> signedRelease(ReleaseInfo offered);
    static QCoro::Task<> waitUntilStopped();
    static void moveToBackup(const QString& installFolder);
    // Steps from the copy to the service's start; raises when one fails or
    // when the service that was running does not run again.
    static QCoro::Task<> installNewVersion(ReleaseInfo release, QString extractFolder,
                                           QString installFolder, zip_extraction::Digests digests,
                                           bool wasRunning, ProgressCallback onProgress);
    // Puts the previous version back and raises the failure that explains it.
    static QCoro::Task<> rollBack(QString installFolder, bool backedUp, bool wasRunning,
                                  QString cause, ProgressCallback onProgress);
};
