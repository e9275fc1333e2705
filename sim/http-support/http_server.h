#pragma once

#include "http_message.h"

#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <functional>
#include <memory>

class QTcpServer;

// An HTTP/1.1 server on the loopback address, plain or over TLS, that hands
// every request to one handler. Each answer closes its connection, as the
// stand-in services have always done; an answer with a delay is sent that
// much later without holding up other connections.
class HttpServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    explicit HttpServer(Handler handler);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on 127.0.0.1; port 0 takes a free port. Returns the port, or 0
    // with the reason in errorString(). May be called again for more ports.
    quint16 listen(quint16 port);
    quint16 listen(quint16 port, const QSslConfiguration& tls);
    QString errorString() const { return errorString_; }
    // Stops listening on every port; connections already open are served.
    void close();

private:
    quint16 bind(std::unique_ptr<QTcpServer> server, quint16 port);

    class Engine;
    std::unique_ptr<Engine> engine_;
    QString errorString_;
};
