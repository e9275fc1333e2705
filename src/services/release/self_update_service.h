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
// verified its exact bytes with a trusted key.
QCoro::Task<QList<ManagerRelease>> fetchIndex(QUrl indexUrl);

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

// Moves the application's files into the backup folder (renaming, which
// Windows allows for a running program, where overwriting is refused) and
// copies the unpacked ones in, each checked against its digest. On a failure
// the previous files are put back before it is raised.
void replaceFiles(const WorkFolder& work, const zip_extraction::Digests& digests,
                  const QString& installFolder);

// Removes the new version's files and moves the backup's back in place.
void restoreBackup(const QString& installFolder);

} // namespace self_update_service
