#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrlQuery>
#include <chrono>
#include <nlohmann/json.hpp>

struct HttpRequest {
    QByteArray method;
    // Percent-decoded path, without the query.
    QString path;
    // The query as the client wrote it, and decoded.
    QByteArray rawQuery;
    QUrlQuery query;
    // Header names in lower case.
    QHash<QByteArray, QByteArray> headers;
    QByteArray body;
    // Whether it came over TLS.
    bool isSecure = false;

    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

struct HttpResponse {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    // How long the server waits before answering, to stand for a slow service.
    std::chrono::milliseconds delay{0};
    // Sent as the Location header when not empty.
    QByteArray location{};

    static HttpResponse json(int status, const nlohmann::json& value);
    static HttpResponse text(int status, const QString& text);
};
