/*
 * Checks what a signed document says about itself before its content is used. The checks run from
 * the outside in: an object, both fields present, both of them texts, the expected kind, then the
 * expiry. The order decides the error: absent fields and a past expiry raise OutOfDate, everything
 * else a plain AppError, so callers can tell a stale store from a wrong file.
 */
#include "signed_metadata.h"

#include <QLocale>
#include <QStringList>

namespace signed_metadata {
namespace {

using Json = nlohmann::ordered_json;

// What a kind describes, as the user reads it.
QString described(const std::string& kind) {
    if (kind == apiReleaseKind) {
        return QStringLiteral("la dernière version de l'API Quorvel");
    }
    if (kind == installersKind) {
        return QStringLiteral("les installateurs Objets Métiers");
    }
    if (kind == managerVersionsKind) {
        return QStringLiteral("les versions de Talvora Manager");
    }
    // A kind unknown here is quoted as it stands, so the message about a misplaced file still
    // names what was served.
    return QStringLiteral("« %1 »").arg(QString::fromStdString(kind));
}

// The moment is converted first, as the pattern prints "UTC" as fixed text: 02:00 at +02:00 is
// shown as 00:00 UTC.
QString frenchDate(const QDateTime& moment) {
    return QLocale(QLocale::French, QLocale::France)
        .toString(moment.toUTC(), QStringLiteral("d MMMM yyyy à HH:mm 'UTC'"));
}

[[noreturn]] void refuseMalformed(const QString& what, const char* key, const char* expected) {
    throw AppError(QStringLiteral("%1 refusé: « %2 » doit être %3: rien n'a été modifié")
                       .arg(what, QLatin1String(key), QString::fromUtf8(expected)));
}

} // namespace

void requireCurrent(const Json& document, const char* kind, const QString& what,
                    const QDateTime& now) {
    // On an array or a text, find would report both fields as absent, and the document would
    // wrongly pass for one in the earlier format.
    if (!document.is_object()) {
        throw AppError(
            QStringLiteral("%1 refusé: un objet JSON est attendu: rien n'a été modifié").arg(what));
    }
    const auto kindField = document.find("kind");
    const auto expiresField = document.find("expires");
    QStringList missing;
    if (kindField == document.end()) {
        missing.append(QStringLiteral("« kind »"));
    }
    if (expiresField == document.end()) {
        missing.append(QStringLiteral("« expires »"));
    }
    // Both absent fields are named in one message, joined as "« kind » ni « expires »".
    if (!missing.isEmpty()) {
        throw OutOfDate(QStringLiteral("Le magasin de versions n'est pas à jour: %1 est signé dans "
                                       "un format antérieur, sans %2; l'éditeur doit le publier de "
                                       "nouveau: rien n'a été modifié")
                            .arg(what, missing.join(QStringLiteral(" ni "))));
    }
    if (!kindField->is_string()) {
        refuseMalformed(what, "kind", "un texte");
    }
    if (!expiresField->is_string()) {
        refuseMalformed(what, "expires", "une date ISO 8601");
    }
    const std::string actualKind = kindField->get<std::string>();
    if (actualKind != kind) {
        throw AppError(QStringLiteral("%1 refusé: le magasin sert à sa place un fichier signé qui "
                                      "décrit %2, pas %3: rien n'a été modifié")
                           .arg(what, described(actualKind), described(kind)));
    }
    const QString expiresText = QString::fromStdString(expiresField->get<std::string>());
    const QDateTime expires = QDateTime::fromString(expiresText, Qt::ISODateWithMs);
    // Without an offset the moment would depend on this computer's time zone.
    if (!expires.isValid() || expires.timeSpec() == Qt::LocalTime) {
        refuseMalformed(what, "expires", "une date ISO 8601 avec son fuseau");
    }
    // The expiry moment itself is already too late: a document expiring at 12:00:00 is accepted at
    // 11:59:59 and refused at 12:00:00.
    if (now >= expires) {
        throw OutOfDate(
            QStringLiteral("Le magasin de versions n'est pas à jour: %1 a expiré le %2. "
                           "Réessayez plus tard et prévenez l'éditeur si cela dure; vérifiez "
                           "aussi la date et l'heure de cet ordinateur: rien n'a été modifié")
                .arg(what, frenchDate(expires)));
    }
}

} // namespace signed_metadata
