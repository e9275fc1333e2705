/*
 * Unpacks a ZIP archive with libzip in two stages, so that a refused name or declared size costs
 * no write. Both extractAll forms open the archive, by path or through an open file served by a
 * read callback, and hand it to extractFrom. That plans the whole extraction first, checking
 * counts, declared sizes and names, then writes the planned files one by one. A single byte budget
 * runs through all the writes, and each file's digest is taken from the same buffer that goes to
 * disk. Refusals leave as AppError through one helper that sets the common French prefix.
 */
#include "zip_extraction.h"

#include "platform/app_error.h"
#include "platform/private_files.h"
#include "sha256_digest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <array>
#include <memory>
#include <vector>
#include <zip.h>

namespace zip_extraction {
namespace {

// Discards instead of closing: zip_close would write back changes, and an archive opened for
// reading has none to keep.
struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
// An entry belongs to its archive and is closed first; writeEntry holds it as a local, so it ends
// before the archive does.
struct EntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

// An entry that passed the checks: its index to read it by, and its resolved path, which is what
// gets written instead of the raw name.
struct PlannedFile {
    zip_uint64_t index;
    QString relativePath;
};

// Returns the error and leaves the throw to the caller, so that the end of the path is visible
// there.
AppError failure(const QString& reason) {
    return AppError(QStringLiteral("Extraction impossible: ") + reason);
}

bool isFolderEntry(const QString& name) {
    return name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'));
}

// Names Windows gives to devices, whatever extension follows them.
bool isDeviceName(const QString& part) {
    static const QRegularExpression device(
        QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9\\x{00B9}\\x{00B2}\\x{00B3}]|LPT[1-9\\x{00B9}\\x{"
                       "00B2}\\x{00B3}]"
                       "|CONIN\\$|CONOUT\\$) *(\\..*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    return device.match(part).hasMatch();
}

// A name in the form Windows gives the short (8.3) name of a long one:
// QUORVE~1.EXE may be what "Quorvel Service.exe" is also called, so the two
// could name one file.
bool looksLikeShortName(const QString& part) {
    static const QRegularExpression shortName(
        QStringLiteral("^[^.~]{0,7}~[0-9]{1,7}(\\.[^.]{1,3})?$"));
    const qsizetype dot = part.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? part.size() : dot) <= 8 && shortName.match(part).hasMatch();
}

// A component Windows would not store under this exact name.
bool isRefusedByWindows(const QString& part) {
    if (part.endsWith(QLatin1Char('.')) || part.endsWith(QLatin1Char(' ')) || isDeviceName(part)) {
        return true;
    }
    // Control characters and those reserved in Windows names. The colon is left to relativePathOf,
    // which tests it beside this call.
    for (const QChar c : part) {
        if (c.unicode() < 0x20 || QStringLiteral("<>\"|?*").contains(c)) {
            return true;
        }
    }
    return false;
}

// The entry's place below the target folder, or an empty text when the name
// would put it anywhere else. "." and ".." are resolved, and a name may not
// climb above the target even on its way back down.
QString relativePathOf(const QString& name) {
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))) {
        return {};
    }
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    QStringList parts;
    for (const QString& part : name.split(separators, Qt::SkipEmptyParts)) {
        // The dot components have to be handled before the Windows rules, which would refuse them
        // for ending in a dot.
        if (part == QLatin1String(".")) {
            continue;
        }
        if (part == QLatin1String("..")) {
            if (parts.isEmpty()) {
                return {};
            }
            parts.removeLast();
            continue;
        }
        // A drive letter or an alternate data stream on Windows.
        if (part.contains(QLatin1Char(':')) || isRefusedByWindows(part)) {
            return {};
        }
        parts.append(part);
    }
    return parts.join(QLatin1Char('/'));
}

AppError notAnArchive(zip_error_t* error) {
    return failure(QStringLiteral("le fichier téléchargé n'est pas une archive ZIP valide (%1)")
                       .arg(QString::fromUtf8(zip_error_strerror(error))));
}

// The consistency flag makes libzip compare the archive's headers more strictly at opening, so a
// malformed file fails here and not halfway through the extraction.
Archive openArchive(const QString& hostArchive) {
    int errorCode = 0;
    Archive archive(zip_open(QFile::encodeName(hostArchive).constData(), ZIP_RDONLY | ZIP_CHECKCONS,
                             &errorCode));
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, errorCode);
        // The message is copied into the exception before the error is released, since the text
        // belongs to it.
        const AppError refusal = notAnArchive(&error);
        zip_error_fini(&error);
        throw refusal;
    }
    return archive;
}

// libzip reads the archive through the open file, at the offsets it asks for.
struct OpenFileSource {
    explicit OpenFileSource(const platform::ExclusiveFile& file) : file(file) {
        zip_error_init(&error);
    }
    ~OpenFileSource() { zip_error_fini(&error); }
    OpenFileSource(const OpenFileSource&) = delete;
    OpenFileSource& operator=(const OpenFileSource&) = delete;

    const platform::ExclusiveFile& file;
    zip_uint64_t size = 0;
    zip_uint64_t offset = 0;
    zip_error_t error;
};

// Answers libzip's requests. A failure stores its reason in the state and returns -1; libzip then
// asks for that reason with ZIP_SOURCE_ERROR.
zip_int64_t readOpenFile(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* source = static_cast<OpenFileSource*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        source->offset = 0;
        return 0;
    case ZIP_SOURCE_READ:
        // An exception must not pass through libzip's C code, so it is turned into a read error
        // here.
        try {
            const std::size_t count =
                source->file.readAt(source->offset, static_cast<char*>(data), length);
            source->offset += count;
            return zip_int64_t(count);
        } catch (const std::exception&) {
            zip_error_set(&source->error, ZIP_ER_READ, 0);
            return -1;
        }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        // The valid bits tell libzip which fields to believe; the size is the only one filled in.
        stat->size = source->size;
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_SEEK: {
        // Works out the new position from the start, the current place or the end, and refuses one
        // outside the file, which leaves the old offset as it was.
        const zip_int64_t offset = zip_source_seek_compute_offset(source->offset, source->size,
                                                                  data, length, &source->error);
        if (offset < 0) {
            return -1;
        }
        source->offset = zip_uint64_t(offset);
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return zip_int64_t(source->offset);
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source->error, data, length);
    // Nothing to free: the state belongs to extractAll, on its stack.
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
            ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
    default:
        zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// The archive takes over the source only when it opens. On failure the source is still ours and
// has to be freed here; after success zip_discard releases it.
Archive openArchive(OpenFileSource& state) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(readOpenFile, &state, &error);
    zip_t* archive =
        source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    if (!archive) {
        if (source) {
            zip_source_free(source);
        }
        const AppError refusal = notAnArchive(&error);
        zip_error_fini(&error);
        throw refusal;
    }
    zip_error_fini(&error);
    return Archive(archive);
}

// Whole values are shown without decimals: 67108864 bytes gives "64", and 1572864 gives "1,5" with
// the French comma.
QString mebibytes(qint64 bytes) {
    constexpr qint64 mebibyte = qint64{1024} * 1024;
    return bytes % mebibyte == 0
               ? QString::number(bytes / mebibyte)
               : QLocale(QLocale::French).toString(double(bytes) / double(mebibyte), 'f', 1);
}

// Checks every entry and writes nothing. The first pass adds up declared sizes, the second
// resolves names; one bad entry refuses the archive. Folder entries count towards the entry limit
// although they are not extracted.
std::vector<PlannedFile> planFiles(zip_t* archive, const Limits& limits) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count > limits.maxEntries) {
        throw failure(QStringLiteral("l'archive compte %1 entrées, au-delà des %2 permises")
                          .arg(count)
                          .arg(limits.maxEntries));
    }
    qint64 declared = 0;
    for (zip_uint64_t index = 0; index < zip_uint64_t(count); ++index) {
        zip_stat_t stat;
        if (zip_stat_index(archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
            throw failure(QString::fromUtf8(zip_strerror(archive)));
        }
        // Each size is capped at one past the limit before it is added, which still trips the test
        // below but cannot overflow. With a limit of 64 MiB, an entry declaring 2^63 bytes counts
        // as 67108865; converted directly, it would turn negative and slip under the limit.
        declared += qint64(
            std::min<zip_uint64_t>(stat.size, zip_uint64_t(limits.maxUncompressedBytes) + 1));
        if (declared > limits.maxUncompressedBytes) {
            throw failure(
                QStringLiteral("l'archive se décompresserait en plus de %1 Mio, au-delà de ce "
                               "que sa taille permet")
                    .arg(mebibytes(limits.maxUncompressedBytes)));
        }
    }
    std::vector<PlannedFile> files;
    // Windows folds case: two such names would be one file there.
    QMap<QString, QString> folded;
    for (zip_uint64_t index = 0; index < zip_uint64_t(count); ++index) {
        const char* rawName = zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
        if (!rawName) {
            throw failure(QString::fromUtf8(zip_strerror(archive)));
        }
        const QString name = QString::fromUtf8(rawName);
        if (isFolderEntry(name)) {
            continue;
        }
        const QString relative = relativePathOf(name);
        // Comes before the test for an empty path, which is harmless: splitting an empty text
        // gives one empty part, and that does not look like a short name.
        for (const QString& part : relative.split(QLatin1Char('/'))) {
            if (looksLikeShortName(part)) {
                throw failure(QStringLiteral("l'entrée « %1 » porte un nom court de Windows (%2), "
                                             "qui peut désigner un autre fichier")
                                  .arg(name, part));
            }
        }
        if (relative.isEmpty()) {
            throw failure(
                QStringLiteral("l'entrée « %1 » sortirait du dossier d'extraction ou porte un nom "
                               "que Windows refuse")
                    .arg(name));
        }
        // Compares resolved paths, so "Docs/a.txt" and "docs/./A.TXT" collide, and so do two
        // identical names. The map keeps the raw name for the message.
        const QString key = relative.toCaseFolded();
        if (folded.contains(key)) {
            throw failure(
                QStringLiteral("les entrées « %1 » et « %2 » ne diffèrent que par la casse")
                    .arg(folded.value(key), name));
        }
        folded.insert(key, name);
        files.push_back({index, relative});
    }
    return files;
}

// As unzip does: an entry archived on a Unix system with execute permission
// stays executable. Nothing else of its mode is taken over.
void keepExecutableMode(zip_t* archive, zip_uint64_t index, QFile& file) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0 ||
        system != ZIP_OPSYS_UNIX) {
        return;
    }
    // Unix archivers put the file mode in the upper 16 bits. 0755 gives execute permission to
    // owner, group and others; 0644 has no execute bit, and the file is left as created.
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
        // Added to the permissions the file already has, so none is taken away.
        file.setPermissions(file.permissions() | executable);
    }
}

// Streams one entry to disk and returns its digest. The budget is shared by all entries and
// lowered here. On an error the partial file and the earlier ones stay in the target: nothing in
// this code removes them.
QString writeEntry(zip_t* archive, const PlannedFile& planned, const QString& hostTargetFolder,
                   qint64& budget) {
    const QString target = hostTargetFolder + QLatin1Char('/') + planned.relativePath;
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        throw failure(
            QStringLiteral("impossible de créer le dossier de %1").arg(planned.relativePath));
    }
    Entry entry(zip_fopen_index(archive, planned.index, 0));
    if (!entry) {
        throw failure(QStringLiteral("%1: %2").arg(planned.relativePath,
                                                   QString::fromUtf8(zip_strerror(archive))));
    }
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw failure(QStringLiteral("%1: %2").arg(planned.relativePath, file.errorString()));
    }
    sha256_digest::Stream digest;
    std::array<char, std::size_t{64} * 1024> buffer{};
    for (;;) {
        // Also where libzip reports a damaged entry (bad CRC, truncated data).
        const zip_int64_t count = zip_fread(entry.get(), buffer.data(), buffer.size());
        if (count < 0) {
            throw failure(QStringLiteral("%1: %2").arg(
                planned.relativePath, QString::fromUtf8(zip_file_strerror(entry.get()))));
        }
        if (count == 0) {
            break;
        }
        // An entry that inflates to more than its directory declared.
        budget -= count;
        // Tested before the write, so the piece that crosses the limit does not reach the disk:
        // with 10 bytes left, a piece of 4096 makes the budget negative and stops there.
        if (budget < 0) {
            throw failure(QStringLiteral("%1: le contenu dépasse ce que l'archive annonce")
                              .arg(planned.relativePath));
        }
        if (file.write(buffer.data(), count) != count) {
            throw failure(QStringLiteral("%1: %2").arg(planned.relativePath, file.errorString()));
        }
        // The digest covers the bytes handed to the file, so later copies can be compared with
        // what was unpacked. An empty entry skips the loop and gets the digest of empty content.
        digest.add(buffer.data(), count);
    }
    file.close();
    keepExecutableMode(archive, planned.index, file);
    return digest.finish();
}

// The plan is complete before the target folder is even created. An archive holding only folders
// gives an empty map and an empty target.
Digests extractFrom(zip_t* archive, const QString& hostTargetFolder, const Limits& limits) {
    const std::vector<PlannedFile> files = planFiles(archive, limits);
    if (!QDir().mkpath(hostTargetFolder)) {
        throw failure(QStringLiteral("impossible de créer %1").arg(hostTargetFolder));
    }
    Digests digests;
    qint64 budget = limits.maxUncompressedBytes;
    for (const PlannedFile& planned : files) {
        digests.insert(planned.relativePath,
                       writeEntry(archive, planned, hostTargetFolder, budget));
    }
    return digests;
}

} // namespace

Limits limitsFor(qint64 archiveBytes) {
    constexpr qint64 ratio = 20;
    constexpr qint64 floor = qint64{64} * 1024 * 1024;
    // The floor decides for small archives: 2 MiB would allow 40 MiB and gets 64, while 10 MiB
    // gets 200.
    return {10000, std::max(floor, archiveBytes * ratio)};
}

Digests extractAll(const QString& hostArchive, const QString& hostTargetFolder,
                   std::optional<Limits> limits) {
    const Archive opened = openArchive(hostArchive);
    return extractFrom(opened.get(), hostTargetFolder,
                       limits.value_or(limitsFor(QFileInfo(hostArchive).size())));
}

Digests extractAll(const platform::ExclusiveFile& archive, const QString& hostTargetFolder,
                   std::optional<Limits> limits) {
    // Declared before the archive so that it is destroyed after it: closing the archive may still
    // call back into this state.
    OpenFileSource state(archive);
    try {
        // Must be set before opening, because libzip looks for the ZIP directory from the end of
        // the file and learns where that is from this size.
        state.size = archive.size();
    } catch (const std::exception& error) {
        throw failure(QString::fromUtf8(error.what()));
    }
    const Archive opened = openArchive(state);
    return extractFrom(opened.get(), hostTargetFolder,
                       limits.value_or(limitsFor(qint64(state.size))));
}

} // namespace zip_extraction
