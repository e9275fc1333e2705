/*
 * Speaks HTTP over the sockets of a QTcpServer. The bytes of each socket gather in a buffer of its
 * own, parsed again from the start at each arrival until the headers and the announced body are
 * there; the router then gives the answer, which is written before the connection closes. The
 * router is held by reference and the server by plain pointer, so both must stay alive while
 * connections are served. Handlers run inside the socket's signal, so a slow one delays the other
 * connections of that thread.
 */
#include "http_server.h"

#include <QTcpSocket>
#include <memory>
#include <optional>

namespace {

// Compared with the whole buffer, so the headers count towards this limit as well as the body.
constexpr qsizetype maximumRequestSize = 1024 * 1024;

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    default:
        return "Internal Server Error";
    }
}

QByteArray responseBytes(const HttpResponse& response) {
    return "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) +
           "\r\nContent-Type: " + response.contentType +
           "\r\nContent-Length: " + QByteArray::number(response.body.size()) +
           "\r\nConnection: close\r\n\r\n" + response.body;
}

// Not complete means wait for more bytes; valid has a meaning only once complete is true, where
// false leads to a 400.
struct Parsed {
    bool complete = false;
    bool valid = true;
    HttpRequest request;
};

Parsed parseRequest(const QByteArray& buffer, bool isSecure) {
    Parsed parsed;
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        return parsed;
    }
    // Splitting at '\n' leaves a '\r' at the end of lines, which the trimmed() calls below remove.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        parsed.complete = true;
        parsed.valid = false;
        return parsed;
    }
    HttpRequest& request = parsed.request;
    request.isSecure = isSecure;
    request.method = requestLine[0];
    const QByteArray target = requestLine[1];
    const qsizetype question = target.indexOf('?');
    // "/health?x=1" gives the path "/health" and the query "x=1"; without '?' the query is empty.
    request.path = question < 0 ? target : target.left(question);
    request.query = question < 0 ? QByteArray() : target.mid(question + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) {
            // Lower case is what HttpRequest::header looks up. When a name is repeated, the last
            // value replaces the earlier ones.
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
        }
    }
    bool lengthIsNumber = true;
    // Without Content-Length the body counts as empty, so a plain GET is complete at the blank
    // line.
    const qsizetype length =
        request.headers.value("content-length", "0").toLongLong(&lengthIsNumber);
    if (!lengthIsNumber || length < 0) {
        parsed.complete = true;
        parsed.valid = false;
        return parsed;
    }
    // The 4 is the size of "\r\n\r\n": with headerEnd at 50 and a length of 20, the request is
    // complete from 74 bytes on.
    if (buffer.size() < headerEnd + 4 + length) {
        return parsed;
    }
    request.body = buffer.mid(headerEnd + 4, length);
    parsed.complete = true;
    return parsed;
}

} // namespace

void HttpRouter::add(const QByteArray& method, const QByteArray& path, RouteHandler handler) {
    routes_.push_back({method, path, std::move(handler)});
}

HttpResponse HttpRouter::dispatch(const HttpRequest& request) const {
    bool pathKnown = false;
    for (const Route& route : routes_) {
        if (route.path != request.path) {
            continue;
        }
        pathKnown = true;
        if (route.method == request.method) {
            try {
                return route.handler(request);
            } catch (const std::exception&) {
                return HttpResponse::json(500, QByteArray(R"({"error":"internal"})"));
            }
        }
    }
    return pathKnown ? HttpResponse::json(405, R"({"error":"method not allowed"})")
                     : HttpResponse::json(404, R"({"error":"not found"})");
}

HttpServer::HttpServer(const HttpRouter& router, QTcpServer* server, bool isSecure, QObject* parent)
    : QObject(parent), router_(router), server_(server), isSecure_(isSecure) {
    connect(server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            serve(socket);
        }
    });
}

void HttpServer::serve(QTcpSocket* socket) {
    // Shared because the lambda is copied into the connection below; that copy and the direct call
    // must fill the same buffer.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    auto readRequest = [this, socket, buffer] {
        buffer->append(socket->readAll());
        if (buffer->size() > maximumRequestSize) {
            socket->write(responseBytes(HttpResponse::json(413, R"({"error":"too large"})")));
            socket->disconnectFromHost();
            return;
        }
        const Parsed parsed = parseRequest(*buffer, isSecure_);
        if (!parsed.complete) {
            return;
        }
        const HttpResponse response = parsed.valid
                                          ? router_.dispatch(parsed.request)
                                          : HttpResponse::json(400, R"({"error":"bad request"})");
        socket->write(responseBytes(response));
        // Qt sends what is still waiting to be written before it closes the socket.
        socket->disconnectFromHost();
    };
    connect(socket, &QIODevice::readyRead, socket, readRequest);
    // Bytes that arrived before the connect above may bring no further readyRead, so they are read
    // at once.
    if (socket->bytesAvailable() > 0) {
        readRequest();
    }
}
