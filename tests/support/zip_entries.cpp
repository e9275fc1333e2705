/*
 * Reads a whole ZIP archive into memory with libzip and raises on the first entry that fails, so a
 * caller never gets a partial map.
 */
#include "zip_entries.h"

#include <memory>
#include <stdexcept>
#include <zip.h>

namespace test_support {

std::map<QString, QByteArray> zipEntries(const QString& hostPath) {
    int error = 0;
    // zip_discard closes the archive without writing anything back, on every way out of the
    // function.
    const std::unique_ptr<zip_t, decltype(&zip_discard)> archive(
        zip_open(hostPath.toUtf8().constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error), zip_discard);
    if (!archive) {
        throw std::runtime_error("cannot open the archive " + hostPath.toStdString());
    }
    std::map<QString, QByteArray> entries;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        if (zip_stat_index(archive.get(), zip_uint64_t(index), 0, &stat) != 0) {
            throw std::runtime_error("cannot read an entry of " + hostPath.toStdString());
        }
        // Declared after the archive, so it is closed before it in each round.
        const std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(
            zip_fopen_index(archive.get(), zip_uint64_t(index), 0), zip_fclose);
        QByteArray content(qsizetype(stat.size), '\0');
        // Fewer bytes than the recorded size count as a failure. An entry of size 0 passes with
        // empty content.
        if (!file || zip_fread(file.get(), content.data(), stat.size) != zip_int64_t(stat.size)) {
            throw std::runtime_error("cannot read the entry " + std::string(stat.name));
        }
        // emplace keeps the first entry when a name occurs twice.
        entries.emplace(QString::fromUtf8(stat.name), content);
    }
    return entries;
}

} // namespace test_support
