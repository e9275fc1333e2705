#pragma once

#include "class/dto/api_key_dto.h"
#include "models/app_config.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

// Calls the managed API's GraphQL endpoint on this machine, authenticated
// with the administrator key. Holds no state.
class GraphqlService {
public:
    static constexpr std::chrono::milliseconds timeLimit{2000};
    // The regeneration's answer is a few lines; a larger one is refused.
    static constexpr qint64 answerMaxBytes = qint64{1024} * 1024;

    // Posts the document and returns the parsed answer of a 200. Any other
    // status, a failed, late (over timeLimit) or oversized (over
    // answerMaxBytes) exchange or a body that is not JSON gives nothing, and
    // so does a port that does not show the API's certificate
    // (api_certificate.h): the key is then never sent. Raises an error, before
    // any request, when the key table cannot be read or holds no administrator key.
    static QCoro::Task<std::optional<nlohmann::ordered_json>>
    fetch(QString document, std::optional<QList<ApiKeyDto>> apiKeys = std::nullopt);
    // Asks the API to give the key a new random value; whether it did shows in
    // the key table only.
    static QCoro::Task<> updateApiKey(qint64 id);
    // The body of a 200 as JSON, decoded by the character set its content type
    // declares; nothing when that set is unknown or the text is not JSON.
    static std::optional<nlohmann::ordered_json> parseAnswer(const QByteArray& body,
                                                             const QString& contentType);

private:
    friend class TestGraphqlService;

    static QString updateApiKeyDocument(qint64 id);
    static QByteArray bodyAsUtf8(const QByteArray& body, const QString& lowerContentType);
    // "https://127.0.0.1:<HTTPS port>/graphql/", without the port when it is 443.
    static QUrl endpoint(const AppConfig& config);
};
