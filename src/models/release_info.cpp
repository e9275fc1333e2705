/*
 * Builds a ReleaseInfo from a parsed JSON descriptor and formats its size for display. fromJson
 * returns a complete record or throws AppError: Reader failures get their message from refused,
 * while the checks made here throw invalid directly. It leaves descriptorUrl and descriptorBytes
 * empty, since it sees only the parsed object.
 */
#include "release_info.h"

#include "platform/app_error.h"
#include "services/release/sha256_digest.h"
#include "services/util/json_fields.h"

#include <cmath>

namespace {

using Json = nlohmann::ordered_json;

AppError invalid(const QString& reason) {
    return AppError(QStringLiteral("Descripteur de version invalide: ") + reason);
}

// Only a missing key gets its own wording; every other fault is reported as what the value should
// have been.
AppError refused(const char* key, json_fields::Fault fault, const char* expected) {
    if (fault == json_fields::Fault::Missing) {
        return invalid(QStringLiteral("clé « %1 » absente").arg(QLatin1String(key)));
    }
    return invalid(
        QStringLiteral("« %1 » doit être %2").arg(QLatin1String(key), QString::fromUtf8(expected)));
}

qint64 wholeBytes(const Json& value) {
    if (value.is_number_integer()) {
        // Without this test a value above INT64_MAX would turn negative in the conversion:
        // 9223372036854775808 would become -9223372036854775808.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX)) {
            throw invalid(QStringLiteral("« size » hors limites"));
        }
        return value.get<qint64>();
    }
    if (value.is_number_float()) {
        // The fraction is dropped, so 12.9 gives 12. The negated comparison below also refuses
        // NaN, for which every ordering test is false.
        const double truncated = std::trunc(value.get<double>());
        // 2^63 itself does not fit; the cast below would be undefined.
        if (!(std::fabs(truncated) < 9223372036854775808.0)) {
            throw invalid(QStringLiteral("« size » hors limites"));
        }
        return static_cast<qint64>(truncated);
    }
    throw invalid(QStringLiteral("« size » doit être un nombre"));
}

} // namespace

ReleaseInfo ReleaseInfo::fromJson(const Json& object) {
    if (!object.is_object()) {
        throw invalid(QStringLiteral("un objet JSON est attendu"));
    }
    const json_fields::Reader field(object, refused);
    ReleaseInfo release;
    release.version = field.text("version");
    release.filename = field.text("filename");
    release.downloadUrl = field.text("downloadUrl");
    release.size = wholeBytes(field.value("size"));
    const QString lastModified = field.text("lastModified");
    // A text without an offset is read as local time, one ending in Z as UTC.
    release.lastModified = QDateTime::fromString(lastModified, Qt::ISODateWithMs);
    if (!release.lastModified.isValid()) {
        throw invalid(QStringLiteral("« lastModified » n'est pas une date ISO 8601: ") +
                      lastModified);
    }
    // An absent digest leaves the field unset, but a bad one refuses the whole descriptor.
    // Lowering the case first lets upper-case digits through.
    if (object.contains("sha256")) {
        const QString digest = field.text("sha256").toLower();
        if (!sha256_digest::isDigestText(digest)) {
            throw invalid(QStringLiteral("« sha256 » doit compter 64 chiffres hexadécimaux"));
        }
        release.sha256 = digest;
    }
    if (const std::optional<qint64> line = field.optionalInteger("sageLine")) {
        // The range also makes the cast to int lossless.
        if (*line < 0 || *line > 999) {
            throw invalid(QStringLiteral("« sageLine » hors limites"));
        }
        release.sageLine = int(*line);
    }
    return release;
}

// The unit is chosen before rounding, so 1048575 bytes read "1024.00 KB". Gigabytes are the last
// unit: 2048 of them stay "2048.00 GB".
QString ReleaseInfo::sizeFormatted() const {
    constexpr qint64 kilo = 1024;
    constexpr qint64 mega = kilo * 1024;
    constexpr qint64 giga = mega * 1024;
    if (size < kilo) {
        return QString::number(size) + QStringLiteral(" B");
    }
    if (size < mega) {
        return QString::number(double(size) / double(kilo), 'f', 2) + QStringLiteral(" KB");
    }
    if (size < giga) {
        return QString::number(double(size) / double(mega), 'f', 2) + QStringLiteral(" MB");
    }
    return QString::number(double(size) / double(giga), 'f', 2) + QStringLiteral(" GB");
}
