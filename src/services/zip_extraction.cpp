/*
 * Extracts an archive in two passes over one read-only libzip handle. The first turns every file
 * entry into an index and a checked relative path; the second streams each planned entry to disk.
 * Failures are raised as AppError with a common French prefix, and the smart pointers release the
 * libzip handles on every way out. A failure in the second pass leaves the files already written
 * in place.
 */
#include "zip_extraction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>
#include <zip.h>

#include "platform/app_error.h"

namespace zip_extraction {
namespace {

// Discarding closes the archive without trying to write changes back, which suits a handle opened
// read-only.
struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

// Keeps the index because that is how the second pass reopens the entry, without looking its name
// up again.
struct PlannedFile {
    zip_uint64_t index;
    QString relativePath;
};

AppError failure(const QString& reason) { return AppError(QStringLiteral("Extraction impossible: ") + reason); }

bool isFolderEntry(const QString& name) {
    return name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'));
}

// The entry's place below the target folder, or an empty text when the name
// would put it anywhere else. "." and ".." are resolved, and a name may not
// climb above the target even on its way back down.
QString relativePathOf(const QString& name) {
    // Tested before the split, which skips empty parts and would otherwise turn "/etc/x" into the
    // harmless-looking "etc/x".
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))) {
        return {};
    }
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    QStringList parts;
    for (const QString& part : name.split(separators, Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) {
            continue;
        }
        if (part == QLatin1String("..")) {
            // "a/../b" becomes "b", but in "a/../../b" the second ".." finds nothing left to
            // remove and the name is refused.
            if (parts.isEmpty()) {
                return {};
            }
            parts.removeLast();
            continue;
        }
        // A drive letter or an alternate data stream on Windows.
        if (part.contains(QLatin1Char(':'))) {
            return {};
        }
        parts.append(part);
    }
    // A name that resolves to nothing, such as "a/..", also gives an empty text, so planFiles
    // refuses it too.
    return parts.join(QLatin1Char('/'));
}

Archive openArchive(const QString& hostArchive) {
    int errorCode = 0;
    // ZIP_CHECKCONS adds consistency checks on the archive's structure, so an inconsistent file
    // already fails at opening.
    Archive archive(zip_open(QFile::encodeName(hostArchive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &errorCode));
    if (!archive) {
        zip_error_t error;
        // With no archive handle to ask, the message is built from the error code. It is copied
        // into a QString before zip_error_fini releases the error's own text.
        zip_error_init_with_code(&error, errorCode);
        const QString reason = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw failure(QStringLiteral("le fichier téléchargé n'est pas une archive ZIP valide (%1)").arg(reason));
    }
    return archive;
}

std::vector<PlannedFile> planFiles(zip_t* archive) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    std::vector<PlannedFile> files;
    for (zip_uint64_t index = 0; index < zip_uint64_t(count); ++index) {
        // With this flag libzip guesses the stored encoding and returns UTF-8, which is why the
        // name is decoded as UTF-8 below.
        const char* rawName = zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
        if (!rawName) {
            throw failure(QString::fromUtf8(zip_strerror(archive)));
        }
        const QString name = QString::fromUtf8(rawName);
        if (isFolderEntry(name)) {
            continue;
        }
        const QString relative = relativePathOf(name);
        if (relative.isEmpty()) {
            throw failure(QStringLiteral("l'entrée « %1 » sortirait du dossier d'extraction").arg(name));
        }
        files.push_back({index, relative});
    }
    return files;
}

// As unzip does: an entry archived on a Unix system with execute permission
// stays executable. Nothing else of its mode is taken over.
void keepExecutableMode(zip_t* archive, zip_uint64_t index, QFile& file) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0 || system != ZIP_OPSYS_UNIX) {
        return;
    }
    // The Unix mode sits in the upper 16 bits: attributes 0x81ED0000 give 0x81ED, octal 100755, so
    // all three execute bits are set. A file with mode 0644 has none and keeps its permissions
    // untouched.
    const zip_uint32_t mode = attributes >> 16;
    QFile::Permissions executable;
    if (mode & 0100) {
        executable |= QFile::ExeOwner | QFile::ExeUser;
    }
    if (mode & 0010) {
        executable |= QFile::ExeGroup;
    }
    if (mode & 0001) {
        executable |= QFile::ExeOther;
    }
    if (executable) {
        // Added to the current permissions, so the read and write rights given at creation remain.
        file.setPermissions(file.permissions() | executable);
    }
}

void writeEntry(zip_t* archive, const PlannedFile& planned, const QString& hostTargetFolder) {
    const QString target = hostTargetFolder + QLatin1Char('/') + planned.relativePath;
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        throw failure(QStringLiteral("impossible de créer le dossier de %1").arg(planned.relativePath));
    }
    Entry entry(zip_fopen_index(archive, planned.index, 0));
    if (!entry) {
        throw failure(QStringLiteral("%1: %2").arg(planned.relativePath, QString::fromUtf8(zip_strerror(archive))));
    }
    QFile file(target);
    // An existing file is overwritten, and so is one written by an earlier entry with the same
    // path.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw failure(QStringLiteral("%1: %2").arg(planned.relativePath, file.errorString()));
    }
    // This fixed 64 KiB buffer is reused for the whole entry, so a large file needs no more memory
    // than a small one.
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        // Also where libzip reports a damaged entry (bad CRC, truncated data).
        const zip_int64_t count = zip_fread(entry.get(), buffer.data(), buffer.size());
        if (count < 0) {
            throw failure(QStringLiteral("%1: %2").arg(planned.relativePath,
                                                       QString::fromUtf8(zip_file_strerror(entry.get()))));
        }
        // Zero marks the end of the entry; negative values were handled above.
        if (count == 0) {
            break;
        }
        // A short write, for instance on a full disk, counts as a failure.
        if (file.write(buffer.data(), count) != count) {
            throw failure(QStringLiteral("%1: %2").arg(planned.relativePath, file.errorString()));
        }
    }
    file.close();
    keepExecutableMode(archive, planned.index, file);
}

} // namespace

void extractAll(const QString& hostArchive, const QString& hostTargetFolder) {
    Archive archive = openArchive(hostArchive);
    // Planning precedes even the creation of the target folder, so a refused name leaves the disk
    // as it was.
    const std::vector<PlannedFile> files = planFiles(archive.get());
    if (!QDir().mkpath(hostTargetFolder)) {
        throw failure(QStringLiteral("impossible de créer %1").arg(hostTargetFolder));
    }
    for (const PlannedFile& planned : files) {
        writeEntry(archive.get(), planned, hostTargetFolder);
    }
}

} // namespace zip_extraction
