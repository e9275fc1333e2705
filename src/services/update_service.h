#pragma once

#include "models/release_info.h"
#include "services/release/zip_extraction.h"
#include "windows_service.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace platform {
class ExclusiveFile;
}
struct UpdateJournal;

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
    // An update cut short (its journal lies beside the install folder) is
    // undone: the previous version is put back and the service started again
    // if it ran. Nothing when no update was cut short; otherwise what the
    // user is told. Never raises.
    static QCoro::Task<std::optional<ServiceResult>> recoverInterruptedUpdate();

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
    static void refuseDowngrade(const ReleaseInfo& release,
                                const std::optional<QString>& installed);
    static QCoro::Task<> waitUntilStopped();
    static void moveToBackup(const QString& installFolder);
    // Steps from the copy to the service's start; raises when one fails or
    // when the service that was running does not run again.
    static QCoro::Task<> installNewVersion(ReleaseInfo release, QString extractFolder,
                                           QString installFolder, zip_extraction::Digests digests,
                                           bool wasRunning, ProgressCallback onProgress);

    // Putting the previous version back (update_service_recovery.cpp).
    //
    // After a failed update: puts it back and raises the failure that
    // explains it, saying whether the service runs again.
    static QCoro::Task<> rollBack(QString installFolder, bool backedUp, bool wasRunning,
                                  QString cause, ProgressCallback onProgress);
    // Before an update: undoes one that was cut short; raises when it cannot.
    static QCoro::Task<> finishInterruptedUpdate(QString installFolder);
    static QCoro::Task<ServiceResult> undoInterrupted(UpdateJournal journal);
    // Stops the service, if it runs, before the previous version goes back in
    // place; raises when it cannot be stopped.
    static QCoro::Task<> stopForRestore();
    // Starts the service again when it ran before the update; what the user
    // is told of it, empty when it did not run.
    static QCoro::Task<QString> startAgain(bool wasRunning);
};
