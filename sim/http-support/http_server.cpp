#include "http_server.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QMetaEnum>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

namespace {

QByteArray methodName(QHttpServerRequest::Method method) {
    const char* key = QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(method));
    return QByteArray(key ? key : "Unknown").toUpper();
}

HttpRequest requestOf(const QHttpServerRequest& request, const QTcpSocket* socket) {
    HttpRequest converted;
    converted.method = methodName(request.method());
    const QUrl url = request.url();
    converted.path = url.path(QUrl::FullyDecoded);
    converted.rawQuery = url.query(QUrl::FullyEncoded).toUtf8();
    converted.query = request.query();
    for (const auto& [name, value] : request.headers()) {
        converted.headers.insert(name.toLower(), value);
    }
    converted.body = request.body();
    converted.isSecure = qobject_cast<const QSslSocket*>(socket) != nullptr;
    return converted;
}

void send(QHttpServerResponder& responder, const HttpResponse& response) {
    QTcpSocket* socket = responder.socket();
    if (socket->state() != QAbstractSocket::ConnectedState) {
        return; // the client has gone: nobody to answer
    }
    QHttpServerResponse answer(response.contentType, response.body,
                               QHttpServerResponse::StatusCode(response.status));
    if (!response.location.isEmpty()) {
        answer.addHeader(QByteArrayLiteral("Location"), response.location);
    }
    answer.addHeader(QByteArrayLiteral("Connection"), QByteArrayLiteral("close"));
    answer.write(std::move(responder));
    socket->disconnectFromHost();
}

} // namespace

// Qt's server parses the requests; the handler answers every one of them, so
// no request is left to the library's own "missing handler" answer.
class HttpServer::Engine : public QAbstractHttpServer {
public:
    explicit Engine(Handler handler) : handler_(std::move(handler)) {}

    using QAbstractHttpServer::bind;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        const HttpResponse response = handler_(requestOf(request, socket));
        auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
        if (response.delay <= std::chrono::milliseconds::zero()) {
            send(*responder, response);
            return true;
        }
        // The socket is the timer's context: a client that gives up first
        // takes the pending answer with it.
        QTimer::singleShot(response.delay, socket,
                           [responder, response] { send(*responder, response); });
        return true;
    }

    void missingHandler(const QHttpServerRequest&, QTcpSocket* socket) override {
        socket->disconnectFromHost();
    }

private:
    Handler handler_;
};

HttpServer::HttpServer(Handler handler) : engine_(std::make_unique<Engine>(std::move(handler))) {}

HttpServer::~HttpServer() = default;

quint16 HttpServer::listen(quint16 port) {
    return bind(std::make_unique<QTcpServer>(), port);
}

quint16 HttpServer::listen(quint16 port, const QSslConfiguration& tls) {
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(tls);
    // A client that fails the handshake leaves no socket behind.
    QObject::connect(server.get(), &QSslServer::errorOccurred, server.get(),
                     [](QSslSocket* socket) { socket->deleteLater(); });
    return bind(std::move(server), port);
}

void HttpServer::close() {
    for (QTcpServer* server : engine_->servers()) {
        server->close();
    }
}

// Listening here rather than through the library keeps the reason of a
// failure; the library then serves the connections the listener accepts.
quint16 HttpServer::bind(std::unique_ptr<QTcpServer> server, quint16 port) {
    if (!server->listen(QHostAddress::LocalHost, port)) {
        errorString_ = server->errorString();
        return 0;
    }
    const quint16 listening = server->serverPort();
    engine_->bind(server.release());
    return listening;
}
