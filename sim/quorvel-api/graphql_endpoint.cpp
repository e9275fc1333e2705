/*
 * Gives a key a new value after a fixed series of tests: secure port, settings, key table,
 * caller's key, document, caller's right. The first test that fails decides the answer, and the
 * table is written only after the last. Keys are listed afresh for each request, so a changed
 * value counts from the next request on. The document is not parsed as GraphQL; one regular
 * expression recognises the mutation.
 */
#include "graphql_endpoint.h"

#include "key_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

HttpResponse errors(int status, const QString& message, const QJsonValue& data = QJsonValue::Null) {
    const QJsonObject error{{QStringLiteral("message"), message}};
    const QJsonObject body{{QStringLiteral("errors"), QJsonArray{error}},
                           {QStringLiteral("data"), data}};
    return jsonAnswer(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// Only the administrator key may give a key a new value, whatever rights
// another key holds.
bool mayChangeKeys(const sim::sql::ApiKeyRow& caller) {
    return caller.userName == "Admin";
}

const sim::sql::ApiKeyRow* findByValue(const std::vector<sim::sql::ApiKeyRow>& keys,
                                       const QByteArray& value) {
    for (const sim::sql::ApiKeyRow& key : keys) {
        // An absent header reads as an empty value, which must not match a row whose value is
        // empty.
        if (!value.isEmpty() && QByteArray::fromStdString(key.value) == value) {
            return &key;
        }
    }
    return nullptr;
}

} // namespace

HttpResponse graphql(const HttpRequest& request, const ApiContext& context) {
    if (!request.isSecure) {
        return jsonAnswer(404, R"({"error":"not found"})");
    }
    const std::optional<sim::sql::ApiKeyTable> table = key_store::open(context.settings.document);
    if (!table) {
        return errors(500, QStringLiteral("Base de données de l'API non configurée"));
    }
    std::vector<sim::sql::ApiKeyRow> keys;
    try {
        keys = table->list();
    } catch (const std::exception& failure) {
        return errors(500, QStringLiteral("Table des clés inaccessible: ") +
                               QString::fromUtf8(failure.what()));
    }
    // The result points into keys, so that vector must stay unchanged while caller is in use.
    const sim::sql::ApiKeyRow* caller = findByValue(keys, request.header("api-key"));
    if (!caller) {
        return errors(401, QStringLiteral("Clé API invalide"));
    }

    // A body that is not a JSON object, or has no text under "query", gives an empty string here
    // and ends in the 400 below.
    const QString document =
        QJsonDocument::fromJson(request.body).object().value(QStringLiteral("query")).toString();
    // resetValue must come before id, and what follows the closing parenthesis is not examined.
    // With "mutation { updateApiKey(apiKeyDto: {resetValue: true, id: 7}) { id value } }" the
    // captured text is "7".
    static const QRegularExpression mutation(QStringLiteral(
        R"(^\s*mutation\b[^{]*\{\s*updateApiKey\s*\(\s*apiKeyDto\s*:\s*\{\s*resetValue\s*:\s*true\s*,\s*id\s*:\s*(\d+)\s*\}\s*\))"));
    const QRegularExpressionMatch match = mutation.match(document);
    if (!match.hasMatch()) {
        return errors(400, QStringLiteral("Document GraphQL non pris en charge par l'API simulée"));
    }
    if (!mayChangeKeys(*caller)) {
        // The document was understood, so the refusal keeps status 200 and a client must look at
        // "errors" to see it.
        return errors(200, QStringLiteral("Droits insuffisants pour regénérer une clé API"),
                      QJsonObject{{QStringLiteral("updateApiKey"), QJsonValue::Null}});
    }
    const qint64 id = match.captured(1).toLongLong();
    const std::string value = key_store::newKeyValue();
    try {
        if (!table->setValue(id, value)) {
            return errors(200, QStringLiteral("Clé API introuvable: %1").arg(id),
                          QJsonObject{{QStringLiteral("updateApiKey"), QJsonValue::Null}});
        }
    } catch (const std::exception& failure) {
        return errors(500, QStringLiteral("Table des clés inaccessible: ") +
                               QString::fromUtf8(failure.what()));
    }
    // Reached only once the table has accepted the value, so the caller is not handed a key that
    // was not stored.
    const QJsonObject updated{{QStringLiteral("id"), id},
                              {QStringLiteral("value"), QString::fromStdString(value)}};
    const QJsonObject body{
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("updateApiKey"), updated}}}};
    return jsonAnswer(200, QJsonDocument(body).toJson(QJsonDocument::Compact));
}
