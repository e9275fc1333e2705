#pragma once

#include "models/manager_release.h"
#include "zip_extraction.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

class DownloadWatch;
class WorkFolder;

namespace platform {
class ExclusiveFile;
}

// The steps of the manager's own update, without state: the signed index,
// the package's download and checks, and the swap of the application's files
// with a backup kept beside them. Each raises AppError with a French message.
namespace self_update_service {

// The index's versions, once its signature ("app-archive.json.sig") has
// verified its exact bytes with a trusted key and it has said it is the
// index, not yet expired (signed_metadata.h; signed_metadata::OutOfDate
// when it has).
QCoro::Task<QList<ManagerRelease>> fetchIndex(QUrl indexUrl);

// The version that did not start on this machine, was replaced by the
// previous one and is therefore not installed again without the user's word,
// as the user's store remembers it. An empty text forgets it.
QCoro::Task<std::optional<QString>> failedVersion();
QCoro::Task<> rememberFailedVersion(QString version);

// Downloads the package into the work folder and checks, before anything is
// installed, its size and SHA-256 digest against the signed index and its
// own signature ("<package>.sig"). The file stays open for the install.
QCoro::Task<> downloadPackage(ManagerRelease release, const WorkFolder& work,
                              std::optional<platform::ExclusiveFile>& package,
                              DownloadWatch* watch);

// The folder of the running program, and the folder beside it that keeps
// the previous version during and after an update.
QString installFolder();
QString backupFolder(const QString& installFolder);

// Unpacks the checked package into the work folder ("extract"); it must hold
// the program under the running program's name. Each file's digest, taken
// while unpacking.
zip_extraction::Digests unpackPackage(const platform::ExclusiveFile& package,
                                      const WorkFolder& work, const QString& programName);

// Moves the application's files that the package lists into the backup
// folder (renaming, which Windows allows for a running program, where
// overwriting is refused) and copies the unpacked ones in, each checked
// against its digest and flushed to disk. Files that the package does not
// list stay as they are: a manager started from Downloads shares its folder
// with the user's own files. On a failure the previous files are put back
// before it is raised.
void replaceFiles(const WorkFolder& work, const zip_extraction::Digests& digests,
                  const QString& installFolder);

// Removes the copies of the package's files and moves those that the backup
// holds back in place.
void restoreBackup(const QString& installFolder, const zip_extraction::Digests& digests);

} // namespace self_update_service
