/*
 * Reads the settings file into an ApiSettings that keeps the whole JSON object beside the two
 * ports of its Service section. An unreadable file, invalid JSON or a bad port leaves load as a
 * StartupError that says what is wrong. One port may be missing, but not both.
 */
#include "api_settings.h"

#include "startup_error.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

std::optional<quint16> portOf(const QJsonObject& service, const QString& key) {
    const QJsonValue value = service.value(key);
    // An explicit null counts as a missing key: no port, and no error.
    if (value.isNull() || value.isUndefined()) {
        return std::nullopt;
    }
    const double number = value.toDouble(-1);
    // The string "8080" is refused as not a number, 8080.5 as not whole and 70000 as out of range;
    // 8080.0 passes.
    if (!value.isDouble() || number != double(qint64(number)) || number < 1 || number > 65535) {
        throw StartupError(
            QStringLiteral("Service.%1 n'est pas un numéro de port valide").arg(key));
    }
    return quint16(number);
}

} // namespace

ApiSettings ApiSettings::load(const QString& file) {
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly)) {
        throw StartupError(
            QStringLiteral("Impossible de lire %1: %2").arg(file, input.errorString()));
    }
    QByteArray content = input.readAll();
    if (content.startsWith("\xEF\xBB\xBF")) {
        content.remove(0, 3);
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(content, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        throw StartupError(QStringLiteral("%1 n'est pas un objet JSON valide: %2")
                               .arg(file, parseError.errorString()));
    }
    ApiSettings settings;
    settings.document = document.object();
    // A Service that is missing or not an object becomes an empty object, so both ports stay unset
    // and the check below refuses the file.
    const QJsonObject service = settings.document.value(QStringLiteral("Service")).toObject();
    settings.portHttp = portOf(service, QStringLiteral("portHttp"));
    settings.portHttps = portOf(service, QStringLiteral("portHttps"));
    if (!settings.portHttp && !settings.portHttps) {
        throw StartupError(
            QStringLiteral("Aucun port configuré (Service.portHttp, Service.portHttps)"));
    }
    return settings;
}
