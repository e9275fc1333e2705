#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSslConfiguration>
#include <QSslServer>
#include <QString>
#include <QUrlQuery>
#include <chrono>
#include <functional>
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

// A small HTTP/1.1 server over TLS: one request per connection, bodies sized
// by Content-Length, every answer closes the connection.
class HttpsServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    HttpsServer(const QSslConfiguration& tls, Handler handler);

    // Listens on the loopback address; port 0 takes a free port.
    bool listen(quint16 port);
    quint16 port() const { return server_.serverPort(); }
    QString errorString() const { return server_.errorString(); }

private:
    void acceptConnections();

    QSslServer server_;
    Handler handler_;
};
