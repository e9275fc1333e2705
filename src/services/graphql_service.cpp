/*
 * Sends one GraphQL document over HTTPS to the local API and gives back its JSON answer. fetch()
 * gathers the administrator key, the configuration and the expected certificate before it opens a
 * connection, then checks the finished reply for a refused certificate, a broken limit and the
 * status, in that order. Errors before the certificate step are raised; from there on, the
 * failures it handles end as an empty result, some with a printed line.
 */
#include "graphql_service.h"

#include "config_service.h"
#include "platform/app_error.h"
#include "services/net/api_certificate.h"
#include "services/net/later_deleted.h"
#include "services/net/limited_reply.h"
#include "services/util/console.h"
#include "services/util/json_text.h"
#include "sql_server_service.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>

namespace {

// Returns a reference into the caller's list, which must outlive its use; fetch() copies the value
// out at once. The first key with the administrator's name wins.
const ApiKeyDto& administratorKey(const std::optional<QList<ApiKeyDto>>& apiKeys) {
    if (!apiKeys) {
        throw AppError(
            QStringLiteral("Clés de l'API indisponibles: la configuration n'est pas terminée"));
    }
    for (const ApiKeyDto& key : *apiKeys) {
        if (key.userName == ApiKeyDto::adminUserName) {
            return key;
        }
    }
    throw AppError(QStringLiteral("Aucune clé d'API « Admin » dans la table des clés"));
}

} // namespace

QCoro::Task<std::optional<nlohmann::ordered_json>>
GraphqlService::fetch(QString document, std::optional<QList<ApiKeyDto>> apiKeys) {
    // The list can still be absent after this read; administratorKey() turns that into an error.
    if (!apiKeys) {
        apiKeys = co_await SqlServerService::getApiKeys();
    }
    const QString key = administratorKey(apiKeys).value;
    const AppConfig config = co_await ConfigService::getAppConfigData();
    std::optional<api_certificate::Expected> certificate;
    // Without an expected certificate there is nothing to compare the server with, so the failure
    // is printed and no request is made.
    try {
        certificate = co_await api_certificate::expectedFor(config);
    } catch (const std::exception& error) {
        printLine(QStringLiteral("Clé de l'API non envoyée: ") + errorText(error));
    }
    if (!certificate) {
        co_return std::nullopt;
    }

    QNetworkRequest request = api_certificate::requestTo(endpoint(config), *certificate);
    request.setRawHeader(QByteArrayLiteral("Api-Key"), key.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const nlohmann::ordered_json body = {{"query", document.toStdString()}};

    const LaterDeleted<QNetworkAccessManager> client(new QNetworkAccessManager);
    const LaterDeleted<QNetworkReply> reply(client->post(request, compactJsonText(body)));
    // Both watchers are set up before the coroutine first waits on the reply, and being declared
    // after it, they are destroyed before it.
    const LimitedReply limited(*reply, {answerMaxBytes, timeLimit});
    const api_certificate::PinCheck pin(*reply, *certificate);
    co_await reply.get();

    // Checked before the status, because a refused connection has no status either and would
    // otherwise end without its message.
    if (pin.refused()) {
        printLine(QStringLiteral("Clé de l'API non envoyée: le certificat présenté sur ") +
                  endpoint(config).toString() + QStringLiteral(" n'est pas celui de l'API"));
        co_return std::nullopt;
    }
    if (limited.breach() != LimitedReply::Breach::None) {
        printLine(QStringLiteral("Réponse de l'API refusée: ") + limited.reason());
        co_return std::nullopt;
    }
    // An exchange that failed before any answer has no status attribute, which reads as 0 and ends
    // here too.
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
        co_return std::nullopt;
    }
    co_return parseAnswer(reply->readAll(),
                          reply->header(QNetworkRequest::ContentTypeHeader).toString());
}

std::optional<nlohmann::ordered_json> GraphqlService::parseAnswer(const QByteArray& body,
                                                                  const QString& contentType) {
    try {
        // Lowercased so that "Charset=UTF-8" is found as well. An unknown character set raises in
        // bodyAsUtf8() and becomes an empty result here.
        return parseStrictJson(bodyAsUtf8(body, contentType.toLower()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The declared character set, else UTF-8 for JSON and Latin-1 for anything else.
QByteArray GraphqlService::bodyAsUtf8(const QByteArray& body, const QString& lowerContentType) {
    const qsizetype charsetAt = lowerContentType.indexOf(QStringLiteral("charset="));
    if (charsetAt >= 0) {
        // Skips the 8 characters of "charset=", then cuts at the next parameter and drops quotes:
        // charset="iso-8859-1"; x=y gives iso-8859-1.
        const QString charset = lowerContentType.mid(charsetAt + 8)
                                    .section(QLatin1Char(';'), 0, 0)
                                    .trimmed()
                                    .remove(QLatin1Char('"'));
        QStringDecoder decoder(charset.toLatin1().constData());
        if (!decoder.isValid()) {
            throw AppError(QStringLiteral("Jeu de caractères inconnu: ") + charset);
        }
        return QString(decoder.decode(body)).toUtf8();
    }
    if (lowerContentType.startsWith(QStringLiteral("application/json"))) {
        // Passed on undecoded: malformed UTF-8 is left for the JSON parser to deal with.
        return body;
    }
    return QString::fromLatin1(body).toUtf8();
}

QCoro::Task<> GraphqlService::updateApiKey(qint64 id) {
    // The answer is dropped, so a refusal or a timeout looks the same as success to the caller.
    co_await fetch(updateApiKeyDocument(id));
}

QString GraphqlService::updateApiKeyDocument(qint64 id) {
    // The id is a number, so inserting it into the document needs no escaping.
    return QStringLiteral("mutation UpdateApiKey {\n"
                          "  updateApiKey(apiKeyDto: {resetValue: true, id: %1}) {\n"
                          "    id\n"
                          "    value\n"
                          "  }\n"
                          "}")
        .arg(id);
}

QUrl GraphqlService::endpoint(const AppConfig& config) {
    QUrl url(QStringLiteral("https://127.0.0.1/graphql/"));
    // An absent port counts as 443, which https implies; 8443 would be written into the URL.
    const qint64 port = config.quorvelHttpsPort.value_or(443);
    if (port != 443) {
        url.setPort(int(port));
    }
    return url;
}
