#include "installer_manifest.h"

#include "services/util/json_text.h"
#include "platform/app_error.h"

#include <cmath>

namespace installer_manifest {
namespace {

using Json = nlohmann::ordered_json;

// A size the download can be held to: a whole, non-negative number of bytes
// that fits in 64 bits. A JSON number beyond that range cannot be converted
// without undefined behaviour.
std::optional<qint64> wholeBytes(const Json& value) {
    if (value.is_number_unsigned()) {
        const std::uint64_t bytes = value.get<std::uint64_t>();
        return bytes <= std::uint64_t(INT64_MAX) ? std::optional<qint64>(qint64(bytes))
                                                 : std::nullopt;
    }
    if (value.is_number_float()) {
        const double bytes = value.get<double>();
        if (bytes >= 0 && bytes < 9223372036854775808.0 && std::trunc(bytes) == bytes) {
            return qint64(bytes);
        }
    }
    return std::nullopt;
}

bool isSha256Hex(const QString& digest) {
    if (digest.size() != 64) {
        return false;
    }
    for (const QChar c : digest) {
        const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                         (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
        if (!hex) {
            return false;
        }
    }
    return true;
}

const Json* listedEntry(const Json& document, const QString& fileName) {
    const auto files = document.find("files");
    if (!document.is_object() || files == document.end() || !files->is_object()) {
        return nullptr;
    }
    const auto entry = files->find(fileName.toStdString());
    return entry == files->end() ? nullptr : &*entry;
}

} // namespace

ListedInstaller entryFor(const QByteArray& manifest, const QString& fileName) {
    const Json document = parseStrictJson(manifest);
    const Json* entry = listedEntry(document, fileName);
    if (entry == nullptr) {
        throw AppError(
            QStringLiteral("%1 absent du manifeste signé des installateurs: rien n'a été modifié")
                .arg(fileName));
    }
    const auto size = entry->find("size");
    const auto digest = entry->find("sha256");
    const std::optional<qint64> bytes = size == entry->end() ? std::nullopt : wholeBytes(*size);
    const QString sha256 = digest != entry->end() && digest->is_string()
                               ? QString::fromStdString(digest->get<std::string>()).toLower()
                               : QString();
    if (!bytes || !isSha256Hex(sha256)) {
        throw AppError(QStringLiteral("Entrée de %1 invalide dans le manifeste signé des "
                                      "installateurs (taille ou empreinte SHA-256): rien n'a été "
                                      "modifié")
                           .arg(fileName));
    }
    return {*bytes, sha256};
}

} // namespace installer_manifest
