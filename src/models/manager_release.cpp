/*
 * Turns the bytes of a version index into ManagerRelease records and picks the one to offer a
 * running version. parseIndex throws at the first bad entry, so a caller gets the whole list or
 * nothing. offerFor makes its age decisions through compareVersions, which checks the number
 * format again in partsOf, because its arguments may be strings that never went through
 * parseIndex. Nothing is kept between calls except the compiled pattern.
 */
#include "manager_release.h"

#include "platform/app_error.h"
#include "services/release/sha256_digest.h"
#include "services/util/json_fields.h"
#include "services/util/json_text.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace manager_release {
namespace {

using Json = nlohmann::ordered_json;

// One to four parts: "1.2" passes, "v1.2" and "1.2.3.4.5" do not. The limit of nine digits per
// part keeps toLongLong in partsOf from overflowing.
const QRegularExpression& versionPattern() {
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9}){0,3}$"));
    return pattern;
}

[[noreturn]] void refuse(const QString& reason) {
    throw AppError(QStringLiteral("Index des versions invalide: ") + reason);
}

AppError malformed(const char* key, json_fields::Fault, const char*) {
    return AppError(QStringLiteral("Index des versions invalide: « %1 » absent ou mal formé")
                        .arg(QString::fromUtf8(key)));
}

QString versionText(const json_fields::Reader& field, const char* key) {
    QString version = field.text(key);
    if (!versionPattern().match(version).hasMatch()) {
        refuse(QStringLiteral("numéro de version « %1 » refusé").arg(version));
    }
    return version;
}

qint64 positiveSize(const Json& package) {
    const auto found = package.find("size");
    const std::optional<qint64> size =
        found == package.end() ? std::nullopt : json_fields::integerOf(*found);
    // An absent size is refused with the same message as zero or a negative one.
    if (!size || *size <= 0) {
        refuse(QStringLiteral("taille du paquet absente ou invalide"));
    }
    return *size;
}

ManagerRelease releaseOf(const Json& entry) {
    if (!entry.is_object()) {
        refuse(QStringLiteral("une version n'est pas un objet"));
    }
    const json_fields::Reader field(entry, malformed);
    ManagerRelease release;
    release.version = versionText(field, "version");
    release.notes = field.text("notes");
    release.mandatory = field.boolean("mandatory");
    release.minimumVersion = versionText(field, "minimumVersion");
    const Json& package = field.object("package");
    const json_fields::Reader packageField(package, malformed);
    release.packageUrl = packageField.text("url");
    if (QUrl(release.packageUrl).scheme() != QLatin1String("https")) {
        refuse(QStringLiteral("l'adresse du paquet %1 n'est pas en HTTPS").arg(release.packageUrl));
    }
    release.packageSize = positiveSize(package);
    release.packageSha256 = packageField.text("sha256");
    if (!sha256_digest::isDigestText(release.packageSha256)) {
        refuse(QStringLiteral("empreinte SHA-256 du paquet invalide"));
    }
    return release;
}

QList<qint64> partsOf(const QString& version) {
    if (!versionPattern().match(version).hasMatch()) {
        throw AppError(QStringLiteral("Numéro de version invalide: « %1 »").arg(version));
    }
    QList<qint64> parts;
    for (const QString& part : version.split(QLatin1Char('.'))) {
        parts.append(part.toLongLong());
    }
    return parts;
}

} // namespace

QList<ManagerRelease> parseIndex(const QByteArray& bytes) {
    const Json index = parseStrictJson(bytes);
    if (!index.is_object()) {
        refuse(QStringLiteral("le document n'est pas un objet"));
    }
    QList<ManagerRelease> versions;
    for (const Json& entry : json_fields::Reader(index, malformed).array("versions")) {
        versions.append(releaseOf(entry));
    }
    return versions;
}

int compareVersions(const QString& a, const QString& b) {
    const QList<qint64> left = partsOf(a);
    const QList<qint64> right = partsOf(b);
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        // Parts compare as numbers, so "1.10" is newer than "1.9", and "1.2" equals "1.2.0".
        const qint64 l = i < left.size() ? left[i] : 0;
        const qint64 r = i < right.size() ? right[i] : 0;
        if (l != r) {
            return l < r ? -1 : 1;
        }
    }
    return 0;
}

std::optional<ManagerRelease> offerFor(const QList<ManagerRelease>& versions,
                                       const QString& running, const QStringList& hidden) {
    std::optional<ManagerRelease> newest;
    bool mandatory = false;
    for (const ManagerRelease& release : versions) {
        if (compareVersions(release.version, running) <= 0) {
            continue;
        }
        // Noted before the minimumVersion test: with 1.0 running, an optional 1.1 open to it and a
        // mandatory 2.0 that needs 1.1, the offer is 1.1, marked mandatory.
        mandatory = mandatory || release.mandatory;
        if (compareVersions(release.minimumVersion, running) > 0) {
            continue;
        }
        // The strict comparison keeps the first of two entries with equal numbers, whatever the
        // order of the list.
        if (!newest || compareVersions(release.version, newest->version) > 0) {
            newest = release;
        }
    }
    if (!newest) {
        return std::nullopt;
    }
    // Changes the copy held in newest; the caller's list keeps its own flags.
    newest->mandatory = mandatory;
    // Hiding matches the exact text, and a hidden newest version ends the search: no older one is
    // offered instead.
    if (!mandatory && hidden.contains(newest->version)) {
        return std::nullopt;
    }
    return newest;
}

} // namespace manager_release
