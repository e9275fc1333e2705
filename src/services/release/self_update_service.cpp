#include "self_update_service.h"

#include "http_download.h"
#include "platform/app_error.h"
#include "platform/platform.h"
#include "platform/private_files.h"
#include "release_signature.h"
#include "services/windows/host_files.h"
#include "sha256_digest.h"
#include "signed_store.h"
#include "update_work_folder.h"
#include "zip_extraction.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <filesystem>

namespace self_update_service {
namespace {

const QString indexName = QStringLiteral("app-archive.json");

[[noreturn]] void refusePackage(const QString& reason) {
    throw AppError(QStringLiteral("Paquet refusé: ") + reason);
}

QByteArray contentOf(const platform::ExclusiveFile& file) {
    QByteArray content(qsizetype(file.size()), Qt::Uninitialized);
    std::size_t read = 0;
    while (read < std::size_t(content.size())) {
        const std::size_t piece =
            file.readAt(read, content.data() + read, std::size_t(content.size()) - read);
        if (piece == 0) {
            break;
        }
        read += piece;
    }
    content.truncate(qsizetype(read));
    return content;
}

// Every file below the folder, by its path relative to it ("/" separated).
QStringList filesBelow(const QString& hostFolder) {
    QStringList files;
    const QDir folder(hostFolder);
    QDirIterator entries(hostFolder, QDir::Files | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        files.append(folder.relativeFilePath(entries.next()));
    }
    return files;
}

void makeParentOf(const QString& hostFile) {
    if (!QDir().mkpath(QFileInfo(hostFile).absolutePath())) {
        throw AppError(QStringLiteral("Impossible de créer le dossier de %1").arg(hostFile));
    }
}

// A rename: the running program may be moved within its volume, never overwritten.
void moveFile(const QString& from, const QString& to) {
    makeParentOf(to);
    if (!QFile::rename(from, to)) {
        throw AppError(QStringLiteral("Impossible de déplacer %1 vers %2").arg(from, to));
    }
}

void removeFolder(const QString& hostFolder) {
    if (QFileInfo::exists(hostFolder) && !QDir(hostFolder).removeRecursively()) {
        throw AppError(QStringLiteral("Impossible de supprimer le dossier %1").arg(hostFolder));
    }
}

// Copies one unpacked file, checking the bytes against the digest taken while unpacking.
void copyChecked(const QString& from, const QString& to, const QString& expectedDigest) {
    makeParentOf(to);
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        throw AppError(QStringLiteral("Impossible de copier %1: %2")
                           .arg(to, in.isOpen() ? out.errorString() : in.errorString()));
    }
    sha256_digest::Stream digest;
    while (!in.atEnd()) {
        const QByteArray piece = in.read(qint64{64} * 1024);
        if ((piece.isEmpty() && in.error() != QFile::NoError) || out.write(piece) != piece.size()) {
            throw AppError(QStringLiteral("Impossible de copier %1").arg(to));
        }
        digest.add(piece.constData(), piece.size());
    }
    if (digest.finish() != expectedDigest) {
        throw AppError(QStringLiteral("Le fichier %1 a changé depuis son extraction").arg(from));
    }
    out.setPermissions(in.permissions());
}

void putBack(const QString& hostInstall, const QString& hostBackup) {
    for (const QString& file : filesBelow(hostInstall)) {
        if (!QFile::remove(hostInstall + QLatin1Char('/') + file)) {
            throw AppError(QStringLiteral("Impossible de supprimer %1").arg(file));
        }
    }
    for (const QString& file : filesBelow(hostBackup)) {
        moveFile(hostBackup + QLatin1Char('/') + file, hostInstall + QLatin1Char('/') + file);
    }
    removeFolder(hostBackup);
}

} // namespace

QCoro::Task<QList<ManagerRelease>> fetchIndex(QUrl indexUrl) {
    const QByteArray bytes =
        co_await signed_store::fetchSigned(indexUrl, indexName, answer_limits::managerIndex);
    co_return manager_release::parseIndex(bytes);
}

QCoro::Task<> downloadPackage(ManagerRelease release, const WorkFolder& work,
                              std::optional<platform::ExclusiveFile>& package,
                              DownloadWatch* watch) {
    work.createFile(QStringLiteral("package.zip"), package);
    const QUrl url(release.packageUrl);
    const http_download::Streamed streamed =
        co_await http_download::getToFile(url, *package, release.packageSize, watch);
    if (streamed.status != 200) {
        refusePackage(QStringLiteral("téléchargement impossible (statut %1)").arg(streamed.status));
    }
    if (streamed.size != release.packageSize) {
        refusePackage(QStringLiteral("il fait %1 octets au lieu des %2 annoncés")
                          .arg(streamed.size)
                          .arg(release.packageSize));
    }
    if (streamed.sha256 != release.packageSha256) {
        refusePackage(QStringLiteral("son empreinte SHA-256 n'est pas celle de l'index"));
    }
    package->keepReadOnly();
    const QString what = url.fileName();
    co_await signed_store::requireSignature(url, contentOf(*package), what);
}

QString installFolder() {
    const QString program = QString::fromStdString(platform::machine().executablePath());
    return program.left(program.lastIndexOf(QLatin1Char('\\')));
}

QString backupFolder(const QString& installFolder) {
    return installFolder + QStringLiteral(".backup");
}

zip_extraction::Digests unpackPackage(const platform::ExclusiveFile& package,
                                      const WorkFolder& work, const QString& programName) {
    zip_extraction::Digests digests = zip_extraction::extractAll(
        package, host_files::hostPath(work.path() + QStringLiteral("\\extract")));
    if (!digests.contains(programName)) {
        refusePackage(QStringLiteral("il ne contient pas %1").arg(programName));
    }
    return digests;
}

void replaceFiles(const WorkFolder& work, const zip_extraction::Digests& digests,
                  const QString& installFolder) {
    const QString hostExtract = host_files::hostPath(work.path() + QStringLiteral("\\extract"));
    const QString hostInstall = host_files::hostPath(installFolder);
    const QString hostBackup = host_files::hostPath(backupFolder(installFolder));
    removeFolder(hostBackup);
    try {
        // Refused, with Windows' code, where the user may not write (Program Files without
        // elevation).
        platform::paths().createDirectories(std::filesystem::path(hostBackup.toStdU16String()));
    } catch (const std::exception& error) {
        throw AppError(QString::fromUtf8(error.what()));
    }
    std::optional<QString> failure;
    try {
        for (const QString& file : filesBelow(hostInstall)) {
            moveFile(hostInstall + QLatin1Char('/') + file, hostBackup + QLatin1Char('/') + file);
        }
        for (auto file = digests.cbegin(); file != digests.cend(); ++file) {
            copyChecked(hostExtract + QLatin1Char('/') + file.key(),
                        hostInstall + QLatin1Char('/') + file.key(), file.value());
        }
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (failure) {
        putBack(hostInstall, hostBackup);
        throw AppError(QStringLiteral("Installation impossible, la version précédente est "
                                      "restée en place: ") +
                       *failure);
    }
}

void restoreBackup(const QString& installFolder) {
    putBack(host_files::hostPath(installFolder), host_files::hostPath(backupFolder(installFolder)));
}

} // namespace self_update_service
