// Putting the previous version of the API back: after an update that failed,
// and at the next start after one that was cut short.
#include "platform/app_error.h"
#include "platform/blocking_worker.h"
#include "platform/platform.h"
#include "services/update_service.h"
#include "services/util/console.h"
#include "services/windows/host_files.h"
#include "update_journal.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Goes through UTF-16 so that accented names survive: on Windows a narrow string would be read in
// the local code page.
fs::path hostFsPath(const QString& windowsPath) {
    return fs::path(host_files::hostPath(windowsPath).toStdU16String());
}

// A sibling of the install folder: C:\Api gives C:\Api.backup. Sharing the parent folder lets the
// move back be a plain rename.
QString backupOf(const QString& installFolder) {
    return installFolder + QStringLiteral(".backup");
}

// The install folder's path is free of anything this update put there, and
// the folder moved aside at its beginning is back in its place. What lies at
// the install folder's path is removed only while a backup waits to take its
// place: without one, it may be the only copy. Both steps go through the
// machine's paths, which refuse them as Windows does without elevation.
void putBackupInPlace(const QString& installFolder) {
    if (!host_files::isDirectory(backupOf(installFolder))) {
        throw AppError(QStringLiteral("le dossier %1 a disparu").arg(backupOf(installFolder)));
    }
    // A crash between these two steps leaves a backup and no install folder. The journal is still
    // there, and undoInterrupted takes a missing install folder as moved, so it comes back here
    // and finishes.
    platform::paths().removeAll(hostFsPath(installFolder));
    platform::paths().rename(hostFsPath(backupOf(installFolder)), hostFsPath(installFolder));
}

// How undoInterrupted found or left things: the previous version is back in place (now or by an
// earlier undo), it was never moved aside, or there is no backup to bring back.
enum class Undone { PutBack, NeverMoved, BackupMissing };

QString previousVersionText(const UpdateJournal& journal) {
    return journal.previousVersion ? QStringLiteral(" (%1)").arg(*journal.previousVersion)
                                   : QString();
}

} // namespace

// Returns once the service is stopped, at once when it was not running. Both restore paths call it
// before touching the folders, since Windows refuses to delete an executable that is running.
QCoro::Task<> UpdateService::stopForRestore() {
    if (!co_await WindowsServiceManager::isServiceRunning()) {
        co_return;
    }
    const ServiceResult stopped = co_await WindowsServiceManager::stopService();
    // Refused (without the rights, say): waiting for a stop that was never
    // asked would only hold the dashboard for minutes.
    if (!stopped.succeeded && co_await WindowsServiceManager::isServiceRunning()) {
        throw AppError(stopped.message);
    }
    co_await waitUntilStopped();
}

// Tells the outcome as text for the caller's message instead of raising: by this point the files
// are settled, and a service that will not start does not change that. Empty text means that there
// was nothing to restart.
QCoro::Task<QString> UpdateService::startAgain(bool wasRunning) {
    if (!wasRunning) {
        co_return QString();
    }
    if (co_await WindowsServiceManager::isServiceRunning()) {
        co_return QStringLiteral("le service fonctionne de nouveau");
    }
    const ServiceResult started = co_await WindowsServiceManager::startService();
    // An accepted start is not enough: the service must also be seen running, or the text reports
    // the failure with the start's own message.
    if (started.succeeded && co_await WindowsServiceManager::isServiceRunning()) {
        co_return QStringLiteral("le service fonctionne de nouveau");
    }
    co_return QStringLiteral("le service n'a pas redémarré: ") + started.message;
}

// Ends with an exception on every path, since the update it undoes has failed; the message says
// how far the restoration went. The text arguments are taken by value because they must outlive
// the suspensions.
QCoro::Task<> UpdateService::rollBack(QString installFolder, bool backedUp, bool wasRunning,
                                      QString cause, ProgressCallback onProgress) {
    onProgress(QStringLiteral("Restauration de la version précédente..."));
    std::optional<QString> restoreFailure;
    try {
        co_await stopForRestore();
        // The folder work runs away from the calling thread. Capturing by reference holds because
        // this coroutine stays suspended until the work is done.
        co_await platform::runBlocking([&] {
            if (backedUp) {
                putBackupInPlace(installFolder);
                return;
            }
            // There was no install folder: this one is the update's own.
            platform::paths().removeAll(hostFsPath(installFolder));
        });
    } catch (const std::exception& error) {
        restoreFailure = errorText(error);
    }
    if (restoreFailure) {
        // The journal stays: the next start tries again.
        throw AppError(
            QStringLiteral(
                "La mise à jour a échoué et la version précédente n'a pas pu être remise en "
                "place (elle reste dans %1: %2): %3")
                .arg(backupOf(installFolder), *restoreFailure, cause));
    }
    // No earlier version existed, so there is nothing to announce as restored and no service to
    // restart.
    if (!backedUp) {
        throw AppError(QStringLiteral("La mise à jour a échoué: ") + cause);
    }
    // Only once the folder is back: removed earlier, a crash in between would leave no trace of
    // the unfinished restoration. If the removal fails, the next start finds no backup, sees the
    // previous version in version.txt and counts the update as undone.
    try {
        UpdateJournal::remove(installFolder);
    } catch (const std::exception& error) {
        printLine(errorText(error));
    }
    if (wasRunning) {
        onProgress(QStringLiteral("Démarrage du service..."));
    }
    const QString service = co_await startAgain(wasRunning);
    throw AppError(
        QStringLiteral("La mise à jour a échoué et la version précédente a été "
                       "restaurée%1: %2")
            .arg(service.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(service), cause));
}

// Gives nothing when no journal is found, otherwise the result of the undo. A failure to find the
// install path or to read the journal becomes an error result too, so the caller has one form to
// show.
QCoro::Task<std::optional<ServiceResult>> UpdateService::recoverInterruptedUpdate() {
    std::optional<UpdateJournal> journal;
    try {
        const QString installFolder = co_await WindowsServiceManager::getInstallPathApi();
        journal = UpdateJournal::read(installFolder);
    } catch (const std::exception& error) {
        co_return ServiceResult::error(
            QStringLiteral("Une mise à jour interrompue n'a pas pu être annulée: ") +
            errorText(error));
    }
    if (!journal) {
        co_return std::nullopt;
    }
    const ServiceResult result = co_await undoInterrupted(*journal);
    printLine(result.message);
    co_return result;
}

// The same undo, before a new update: it raises when the old one cannot be undone, which stops the
// caller from starting over an unsettled folder. Returning normally means no journal was found or
// the undo succeeded.
QCoro::Task<> UpdateService::finishInterruptedUpdate(QString installFolder) {
    const std::optional<UpdateJournal> journal = UpdateJournal::read(installFolder);
    if (!journal) {
        co_return;
    }
    const ServiceResult result = co_await undoInterrupted(*journal);
    printLine(result.message);
    if (!result.succeeded) {
        throw AppError(QStringLiteral("Mise à jour refusée: ") + result.message);
    }
}

// Compares the journal's stage with the folders on disk, puts the backup back if needed, removes
// the journal, then restarts the service. Failures come back as error results.
QCoro::Task<ServiceResult> UpdateService::undoInterrupted(UpdateJournal journal) {
    const QString& installFolder = journal.installFolder;
    const QString backupFolder = backupOf(installFolder);
    const QString interrupted =
        QStringLiteral("Une mise à jour interrompue vers la version %1").arg(journal.newVersion);
    Undone undone = Undone::PutBack;
    try {
        const bool hasInstall = host_files::isDirectory(installFolder);
        const bool hasBackup = host_files::isDirectory(backupFolder);
        // The stage may lag behind the disk: a crash just after the move but before the journal
        // says Installing leaves Saving with no install folder. That counts as moved; Saving with
        // the folder present does not.
        const bool moved = journal.stage == UpdateJournal::Stage::Installing || !hasInstall;
        if (!moved) {
            undone = Undone::NeverMoved;
        } else if (!hasBackup) {
            // Put back already, by an undo cut short in its turn; or lost.
            const QString versionFile = installFolder + WindowsServiceManager::versionFileSuffix;
            // With 1.4.0 as the previous version, a version.txt reading 1.4.0 shows that the
            // backup is already back; 1.5.0 shows the new version with its backup gone. With no
            // previous version recorded nothing can be shown, so it counts as missing.
            const bool previousInPlace =
                journal.previousVersion && host_files::isFile(versionFile) &&
                QString::fromUtf8(host_files::readAll(versionFile)) == *journal.previousVersion;
            undone = previousInPlace ? Undone::PutBack : Undone::BackupMissing;
        } else {
            co_await stopForRestore();
            co_await platform::runBlocking([&] { putBackupInPlace(installFolder); });
        }
        // Reached in all three outcomes, a missing backup included, so that the next start does
        // not repeat the same finding. An exception above skips it and keeps the journal for
        // another try.
        UpdateJournal::remove(installFolder);
    } catch (const std::exception& error) {
        co_return ServiceResult::error(
            QStringLiteral("%1 n'a pas pu être annulée: %2. La version précédente reste dans %3; "
                           "le gestionnaire réessaiera à son prochain démarrage.")
                .arg(interrupted, errorText(error), backupFolder));
    }
    if (undone == Undone::BackupMissing) {
        co_return ServiceResult::error(
            QStringLiteral("%1 a été trouvée, mais la version précédente est introuvable dans %2: "
                           "le dossier %3 est laissé tel quel.")
                .arg(interrupted, backupFolder, installFolder));
    }
    // Also when nothing was moved, as the update may have stopped the service before it was cut
    // short. A failed restart is told in the message but the result stays a success.
    const QString service = co_await startAgain(journal.serviceWasRunning);
    const QString state = undone == Undone::NeverMoved ? QStringLiteral("est restée")
                                                       : QStringLiteral("a été remise");
    co_return ServiceResult::success(
        QStringLiteral("%1 a été annulée: la version précédente%2 %3 en place%4.")
            .arg(interrupted, previousVersionText(journal), state,
                 service.isEmpty() ? QString() : QStringLiteral("; ") + service));
}
