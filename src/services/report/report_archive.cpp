/*
 * Builds a ZIP file with libzip from entries held in memory. The archive handle is owned by a
 * smart pointer that discards it, so an exception thrown before the close leaves no new file
 * behind. Adding an entry only registers its bytes; they are read, compressed and written by
 * zip_close.
 */
#include "report_archive.h"

#include "platform/app_error.h"

#include <memory>
#include <zip.h>

namespace report_archive {
namespace {

struct ArchiveDiscarder {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveDiscarder>;

AppError failure(const QString& hostPath, const QString& reason) {
    return AppError(QStringLiteral("Impossible d'écrire le rapport %1 : %2").arg(hostPath, reason));
}

// The text belongs to the archive, so it is copied into a QString before the handle is discarded.
QString reasonOf(zip_t* archive) {
    return QString::fromUtf8(zip_strerror(archive));
}

} // namespace

Outcome write(const QString& hostPath, const QList<Entry>& entries) {
    int error = 0;
    Archive archive(zip_open(hostPath.toUtf8().constData(), ZIP_CREATE | ZIP_EXCL, &error));
    if (!archive) {
        if (error == ZIP_ER_EXISTS) {
            return Outcome::AlreadyThere;
        }
        // No handle exists after a failed open, so the code is described through a separate
        // zip_error_t, released once its text is copied.
        zip_error_t described;
        zip_error_init_with_code(&described, error);
        const QString reason = QString::fromUtf8(zip_error_strerror(&described));
        zip_error_fini(&described);
        throw failure(hostPath, reason);
    }
    for (const Entry& entry : entries) {
        // The entries' bytes stay alive until zip_close has read them.
        zip_source_t* source = zip_source_buffer(archive.get(), entry.second.constData(),
                                                 zip_uint64_t(entry.second.size()), 0);
        if (!source) {
            throw failure(hostPath, reasonOf(archive.get()));
        }
        const zip_int64_t index =
            zip_file_add(archive.get(), entry.first.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // A successful zip_file_add takes the source over; after a failed one it is still ours
            // to free.
            zip_source_free(source);
            throw failure(hostPath, reasonOf(archive.get()));
        }
        zip_set_file_compression(archive.get(), zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
    }
    // A failed close leaves the handle open, and `archive` discards it as the exception leaves.
    if (zip_close(archive.get()) != 0) {
        throw failure(hostPath, reasonOf(archive.get()));
    }
    // Closed: nothing is left to discard.
    static_cast<void>(archive.release());
    return Outcome::Written;
}

} // namespace report_archive
