/*
 * Extracts one installer's size, digest and version from the manifest. entryFor parses the text,
 * has requireCurrent judge the document against `now`, and only then looks up the file name and
 * validates its fields. Any fault raises, so a returned ListedInstaller has passed all the checks.
 */
#include "installer_manifest.h"

#include "models/manager_release.h"
#include "platform/app_error.h"
#include "services/util/json_fields.h"
#include "services/util/json_text.h"
#include "sha256_digest.h"
#include "signed_metadata.h"

#include <cmath>

namespace installer_manifest {
namespace {

using Json = nlohmann::ordered_json;

// A size the download can be held to: a whole, non-negative number of bytes
// that fits in 64 bits. A JSON number beyond that range cannot be converted
// without undefined behaviour.
std::optional<qint64> wholeBytes(const Json& value) {
    // The parser stores non-negative integers as unsigned, so -1 matches neither branch and yields
    // nullopt.
    if (value.is_number_unsigned()) {
        const std::uint64_t bytes = value.get<std::uint64_t>();
        return bytes <= std::uint64_t(INT64_MAX) ? std::optional<qint64>(qint64(bytes))
                                                 : std::nullopt;
    }
    if (value.is_number_float()) {
        const double bytes = value.get<double>();
        // The bound is 2^63, which a double holds exactly, unlike INT64_MAX; hence the strict
        // comparison. 1024.0 gives 1024, while 1.5 is refused.
        if (bytes >= 0 && bytes < 9223372036854775808.0 && std::trunc(bytes) == bytes) {
            return qint64(bytes);
        }
    }
    return std::nullopt;
}

bool isDottedNumbers(const QString& version) {
    try {
        // The comparison's result is dropped: only whether compareVersions can read the text
        // matters.
        manager_release::compareVersions(version, version);
        return true;
    } catch (const AppError&) {
        return false;
    }
}

const Json* listedEntry(const Json& document, const QString& fileName) {
    // On a value that is not an object, find() returns end(), so searching before the type check
    // is harmless. The returned pointer leads into `document` and lives no longer than it.
    const auto files = document.find("files");
    if (!document.is_object() || files == document.end() || !files->is_object()) {
        return nullptr;
    }
    const auto entry = files->find(fileName.toStdString());
    return entry == files->end() ? nullptr : &*entry;
}

} // namespace

ListedInstaller entryFor(const QByteArray& manifest, const QString& fileName,
                         const QDateTime& now) {
    const Json document = parseStrictJson(manifest);
    signed_metadata::requireCurrent(document, signed_metadata::installersKind,
                                    QStringLiteral("objets100c/manifest.json"), now);
    const Json* entry = listedEntry(document, fileName);
    if (entry == nullptr) {
        throw AppError(
            QStringLiteral("%1 absent du manifeste signé des installateurs: rien n'a été modifié")
                .arg(fileName));
    }
    // Ignores its arguments: every bad field gives the same message, naming the file rather than
    // the field.
    const auto invalidEntry = [&fileName](const char*, json_fields::Fault, const char*) {
        return AppError(QStringLiteral("Entrée de %1 invalide dans le manifeste signé des "
                                       "installateurs (taille, empreinte SHA-256 ou version): rien "
                                       "n'a été modifié")
                            .arg(fileName));
    };
    const json_fields::Reader field(*entry, invalidEntry);
    const std::optional<qint64> bytes = wholeBytes(field.value("size"));
    // Lower-cased before the check, so a digest listed in capitals still equals the lower-case hex
    // computed from a download.
    const QString sha256 = field.text("sha256").toLower();
    const QString version = field.text("version");
    if (!bytes || !sha256_digest::isDigestText(sha256) || !isDottedNumbers(version)) {
        throw invalidEntry("", json_fields::Fault::WrongType, "");
    }
    return {*bytes, sha256, version};
}

} // namespace installer_manifest
