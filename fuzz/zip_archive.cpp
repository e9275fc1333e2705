// A downloaded release archive through the extraction and its name checks.
#include "fuzz_input.h"
#include "platform/app_error.h"
#include "services/release/zip_extraction.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Writes the input as an archive, extracts it, then lists the working folder to see that nothing
// landed beside the target.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QTemporaryDir work;
    const QString archivePath = work.filePath(QStringLiteral("archive.zip"));
    const QString target = work.filePath(QStringLiteral("cible"));
    {
        // The block closes the file, and so flushes it, before the extraction opens it by path.
        QFile archive(archivePath);
        require(archive.open(QIODevice::WriteOnly | QIODevice::Truncate),
                "l'archive d'essai s'écrit");
        archive.write(inputBytes(data, size));
    }
    try {
        zip_extraction::extractAll(archivePath, target);
    } catch (const AppError&) {
    }
    const QStringList left =
        QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // The listing is sorted by name, so the archive comes first; the target is absent if
    // extraction stopped before creating it.
    require(left == QStringList{QStringLiteral("archive.zip")} ||
                left == (QStringList{QStringLiteral("archive.zip"), QStringLiteral("cible")}),
            "rien n'est écrit hors du dossier cible");
    // The static working folder outlives the call, so the target is removed to keep one input's
    // files from the next.
    QDir(target).removeRecursively();
    return 0;
}
