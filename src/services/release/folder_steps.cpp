/*
 * Copies, moves and removes through platform::paths(), turning its exceptions into AppError. Only
 * the read-back of a copy uses QFile directly. copyChecked wraps copyAndCheck so that a failure at
 * any stage leads to one cleanup of the destination.
 */
#include "folder_steps.h"

#include "platform/app_error.h"
#include "platform/platform.h"
#include "sha256_digest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>

namespace folder_steps {

namespace {

// Passing UTF-16 keeps accented names intact, whatever the system's narrow code page.
std::filesystem::path fsPath(const QString& hostPath) {
    return std::filesystem::path(hostPath.toStdU16String());
}

void makeParentOf(const QString& hostPath) {
    platform::paths().createDirectories(fsPath(QFileInfo(hostPath).absolutePath()));
}

// Hashes in 64 KiB pieces, so memory use does not grow with the file.
QString digestOf(QFile& file, const QString& shown) {
    sha256_digest::Stream digest;
    while (!file.atEnd()) {
        const QByteArray piece = file.read(qint64{64} * 1024);
        // read() returns an empty array both at the end and on failure; only error() tells them
        // apart.
        if (piece.isEmpty() && file.error() != QFile::NoError) {
            throw AppError(
                QStringLiteral("Impossible de relire %1: %2").arg(shown, file.errorString()));
        }
        digest.add(piece.constData(), piece.size());
    }
    return digest.finish();
}

// Kept apart from the cleanup in copyChecked: a throw here unwinds `copied` and closes it first,
// since Windows would refuse to delete a file still held open.
void copyAndCheck(const QString& from, const QString& to, const QString& expectedDigest,
                  const QString& shown) {
    try {
        makeParentOf(to);
        platform::paths().copyFile(fsPath(from), fsPath(to));
    } catch (const std::exception& error) {
        throw AppError(QStringLiteral("Impossible de copier %1: %2").arg(shown, errorText(error)));
    }
    QFile copied(to);
    if (!copied.open(QIODevice::ReadOnly)) {
        throw AppError(
            QStringLiteral("Impossible de relire %1: %2").arg(shown, copied.errorString()));
    }
    // Compared as text, so expectedDigest must be written exactly as finish() writes it, letter
    // case included.
    if (digestOf(copied, shown) != expectedDigest) {
        throw AppError(
            QStringLiteral("Le fichier %1 a changé depuis l'extraction de l'archive").arg(shown));
    }
    copied.close();
    try {
        platform::paths().flushFile(fsPath(to));
    } catch (const std::exception& error) {
        throw AppError(QStringLiteral("Impossible de copier %1: %2").arg(shown, errorText(error)));
    }
}

} // namespace

// After a failure nothing is meant to remain at `to`, not even a file that was there before the
// call, so a caller must first move away one it wants to keep.
void copyChecked(const QString& from, const QString& to, const QString& expectedDigest,
                 const QString& shown) {
    try {
        copyAndCheck(from, to, expectedDigest, shown);
    } catch (const AppError&) {
        try {
            platform::paths().removeAll(fsPath(to));
        } catch (const std::exception&) {
            // The copy's own failure is the one to report.
        }
        // The inner handler has ended by now, so this rethrows the copy's AppError and not the
        // cleanup's exception.
        throw;
    }
}

void move(const QString& from, const QString& to) {
    try {
        // A rename does not create missing folders, so they must exist beforehand.
        makeParentOf(to);
        platform::paths().rename(fsPath(from), fsPath(to));
    } catch (const std::exception& error) {
        throw AppError(errorText(error));
    }
}

void remove(const QString& path) {
    try {
        platform::paths().removeAll(fsPath(path));
    } catch (const std::exception& error) {
        throw AppError(errorText(error));
    }
}

bool removeIfEmpty(const QString& folder) {
    if (!QDir(folder).isEmpty()) {
        return false;
    }
    try {
        platform::paths().removeAll(fsPath(folder));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

} // namespace folder_steps
