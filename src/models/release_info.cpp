/*
 * Turns a parsed release descriptor into a ReleaseInfo and formats its size for display. fromJson
 * reads every key through small helpers that raise an AppError with one common French prefix, so
 * the caller gets either a fully checked release or an exception. The descriptor's address and
 * bytes are left empty here.
 */
#include "release_info.h"

#include <cmath>

#include "platform/app_error.h"

namespace {

using Json = nlohmann::ordered_json;

AppError invalid(const QString& reason) {
    return AppError(QStringLiteral("Descripteur de version invalide: ") + reason);
}

// The reference points into object, so it can be used only while object lives.
const Json& member(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) {
        throw invalid(QStringLiteral("clé « %1 » absente").arg(QLatin1String(key)));
    }
    return *found;
}

QString text(const Json& object, const char* key) {
    const Json& value = member(object, key);
    if (!value.is_string()) {
        throw invalid(QStringLiteral("« %1 » doit être un texte").arg(QLatin1String(key)));
    }
    return QString::fromStdString(value.get<std::string>());
}

qint64 wholeBytes(const Json& object, const char* key) {
    const Json& value = member(object, key);
    if (value.is_number_integer()) {
        // The JSON parser stores non-negative integers as unsigned, so only that form can exceed
        // qint64: 9223372036854775808 would turn negative in the conversion below.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX)) {
            throw invalid(QStringLiteral("« size » hors limites"));
        }
        return value.get<qint64>();
    }
    if (value.is_number_float()) {
        // A fraction is cut toward zero: 1536.9 gives 1536. The test below is a negated less-than
        // so that NaN, for which the comparison is false, is refused as well.
        const double truncated = std::trunc(value.get<double>());
        // 2^63 itself does not fit; the cast below would be undefined.
        if (!(std::fabs(truncated) < 9223372036854775808.0)) {
            throw invalid(QStringLiteral("« size » hors limites"));
        }
        return static_cast<qint64>(truncated);
    }
    throw invalid(QStringLiteral("« size » doit être un nombre"));
}

// Accepts lower-case digits only, so fromJson lower-cases the digest before it asks.
bool isSha256Hex(const QString& digest) {
    if (digest.size() != 64) {
        return false;
    }
    for (const QChar c : digest) {
        const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                         || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
        if (!hex) {
            return false;
        }
    }
    return true;
}

} // namespace

ReleaseInfo ReleaseInfo::fromJson(const Json& object) {
    if (!object.is_object()) {
        throw invalid(QStringLiteral("un objet JSON est attendu"));
    }
    ReleaseInfo release;
    release.version = text(object, "version");
    release.filename = text(object, "filename");
    release.downloadUrl = text(object, "downloadUrl");
    release.size = wholeBytes(object, "size");
    const QString lastModified = text(object, "lastModified");
    release.lastModified = QDateTime::fromString(lastModified, Qt::ISODateWithMs);
    if (!release.lastModified.isValid()) {
        throw invalid(QStringLiteral("« lastModified » n'est pas une date ISO 8601: ") + lastModified);
    }
    // A missing key leaves the digest unset, but a key that is present must hold a valid one: null
    // raises, like any other value that is not text.
    if (object.contains("sha256")) {
        const QString digest = text(object, "sha256").toLower();
        if (!isSha256Hex(digest)) {
            throw invalid(QStringLiteral("« sha256 » doit compter 64 chiffres hexadécimaux"));
        }
        release.sha256 = digest;
    }
    return release;
}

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
