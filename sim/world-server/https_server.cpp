/*
 * Accepts TLS connections and serves one request on each. acceptConnections gives every pending
 * socket a Connection, which gathers bytes until the headers and then the body are complete, calls
 * the handler and sends its response after the delay it asks for. Everything is driven by Qt
 * signals and timers, so a delayed answer does not hold up other connections. A Connection is its
 * socket's child and the socket deletes itself on disconnection, so the two go together.
 * Connections borrow the server's handler by reference, so it must stay in place while they can
 * still receive a request.
 */
#include "https_server.h"

#include <QSslSocket>
#include <QTimer>
#include <QUrl>

namespace {

constexpr qsizetype maxHeaderSize = 64 * 1024;
constexpr qsizetype maxBodySize = 64 * 1024 * 1024;

// A status not listed, 302 for instance, gets the neutral word "Status"; clients go by the number.
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    default:
        return "Status";
    }
}

// Reads one request from a socket, answers it and closes the connection.
class Connection : public QObject {
public:
    Connection(QSslSocket* socket, const HttpsServer::Handler& handler)
        : QObject(socket), socket_(socket), handler_(handler) {
        connect(socket, &QSslSocket::readyRead, this, &Connection::readAvailable);
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        // Aborting closes the socket at once without waiting for unsent data.
        connect(socket, &QSslSocket::errorOccurred, socket, [socket] { socket->abort(); });
        // Bytes may have arrived before readyRead was connected, and no signal would announce them
        // again.
        readAvailable();
    }

private:
    // Runs each time bytes arrive, so progress is kept in the members: headerEnd_ stays negative
    // until the blank line is found, and the head is parsed only once.
    void readAvailable() {
        // Bytes that come after the request was handled or refused must not start a second answer.
        if (answered_) {
            return;
        }
        buffer_ += socket_->readAll();
        if (headerEnd_ < 0) {
            headerEnd_ = buffer_.indexOf("\r\n\r\n");
            if (headerEnd_ < 0) {
                if (buffer_.size() > maxHeaderSize) {
                    answer(HttpResponse::text(400, QStringLiteral("En-têtes trop longs")));
                }
                return;
            }
            if (!parseHead()) {
                return;
            }
        }
        // Skips the four bytes of the blank line. With headerEnd_ at 120 and a Content-Length of
        // 10, the body starts at 124 and the handler waits until the buffer holds 134 bytes.
        const qsizetype bodyStart = headerEnd_ + 4;
        if (buffer_.size() - bodyStart < contentLength_) {
            return;
        }
        request_.body = buffer_.mid(bodyStart, contentLength_);
        const HttpResponse response = handler_(request_);
        // Set before the timer starts, as more bytes may arrive during the delay and would
        // otherwise call the handler again.
        answered_ = true;
        // Passing `this` as context cancels the timer if the connection is destroyed during the
        // delay. The response is captured by copy because the local one is gone by then.
        QTimer::singleShot(response.delay, this, [this, response] { answer(response); });
    }

    // On false the error answer has already been sent, so the caller must simply stop.
    bool parseHead() {
        // Splitting on '\n' leaves a '\r' at the end of lines, which the trimmed() calls remove.
        const QList<QByteArray> lines = buffer_.left(headerEnd_).split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        if (requestLine.size() != 3) {
            answer(HttpResponse::text(400, QStringLiteral("Requête invalide")));
            return false;
        }
        request_.method = requestLine[0];
        const QByteArray target = requestLine[1];
        const qsizetype question = target.indexOf('?');
        // Decoded only after the cut at '?', so an encoded %3F stays part of the path.
        // "/ip?format=json" gives the path "/ip" and the raw query "format=json".
        request_.path = QUrl::fromPercentEncoding(question < 0 ? target : target.left(question));
        if (question >= 0) {
            request_.rawQuery = target.mid(question + 1);
            request_.query.setQuery(QString::fromUtf8(request_.rawQuery));
        }
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // Skips lines with no colon or no name before it. A repeated header keeps its last
            // value.
            if (colon > 0) {
                request_.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                        lines[i].mid(colon + 1).trimmed());
            }
        }
        if (request_.headers.contains("transfer-encoding")) {
            answer(HttpResponse::text(501, QStringLiteral("Corps fragmenté non pris en charge")));
            return false;
        }
        bool valid = true;
        // A missing header counts as 0, so a request without a body is handled at once. A value
        // that is not a number, is negative or exceeds maxBodySize gets 413.
        contentLength_ = request_.headers.value("content-length", "0").toLongLong(&valid);
        if (!valid || contentLength_ < 0 || contentLength_ > maxBodySize) {
            answer(HttpResponse::text(413, QStringLiteral("Corps de requête refusé")));
            return false;
        }
        return true;
    }

    void answer(const HttpResponse& response) {
        answered_ = true;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                          reasonPhrase(response.status) + "\r\n";
        if (!response.location.isEmpty()) {
            head += "Location: " + response.location + "\r\n";
        }
        if (!response.contentType.isEmpty()) {
            head += "Content-Type: " + response.contentType + "\r\n";
        }
        head += "Content-Length: " + QByteArray::number(response.body.size()) +
                "\r\nConnection: close\r\n\r\n";
        socket_->write(head + response.body);
        // Qt sends what is still waiting to be written before it closes, so the response is not
        // cut short.
        socket_->disconnectFromHost();
    }

    QSslSocket* socket_;
    const HttpsServer::Handler& handler_;
    QByteArray buffer_;
    qsizetype headerEnd_ = -1;
    qint64 contentLength_ = 0;
    HttpRequest request_;
    bool answered_ = false;
};

} // namespace

HttpResponse HttpResponse::json(int status, const nlohmann::json& value) {
    return {status, "application/json; charset=utf-8", QByteArray::fromStdString(value.dump()), {}};
}

HttpResponse HttpResponse::text(int status, const QString& text) {
    return {status, "text/plain; charset=utf-8", text.toUtf8(), {}};
}

HttpsServer::HttpsServer(const QSslConfiguration& tls, Handler handler)
    : handler_(std::move(handler)) {
    server_.setSslConfiguration(tls);
    connect(&server_, &QSslServer::pendingConnectionAvailable, this,
            &HttpsServer::acceptConnections);
    // A socket whose handshake fails never becomes a pending connection, so no Connection would
    // see to its deletion.
    connect(&server_, &QSslServer::errorOccurred, this,
            [](QSslSocket* socket) { socket->deleteLater(); });
}

bool HttpsServer::listen(quint16 port) {
    return server_.listen(QHostAddress::LocalHost, port);
}

void HttpsServer::acceptConnections() {
    // Loops because several connections may be waiting by the time the signal is handled.
    while (server_.hasPendingConnections()) {
        auto* socket = static_cast<QSslSocket*>(server_.nextPendingConnection());
        // No pointer is kept: the socket owns the Connection as its parent.
        new Connection(socket, handler_);
    }
}
