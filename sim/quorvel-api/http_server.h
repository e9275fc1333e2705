#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <functional>
#include <vector>

// A small HTTP/1.1 server: one request per connection, answered then closed.
// Endpoints are routes (method and path) added to a router.
struct HttpRequest {
    QByteArray method;
    QByteArray path;                      // without the query
    QByteArray query;                     // after '?', undecoded
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    bool isSecure = false;

    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

struct HttpResponse {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;

    static HttpResponse json(int status, const QByteArray& body) {
        return {status, "application/json", body};
    }
};

using RouteHandler = std::function<HttpResponse(const HttpRequest&)>;

class HttpRouter {
public:
    void add(const QByteArray& method, const QByteArray& path, RouteHandler handler);
    // 404 for an unknown path, 405 for a known path with another method.
    HttpResponse dispatch(const HttpRequest& request) const;

private:
    struct Route {
        QByteArray method;
        QByteArray path;
        RouteHandler handler;
    };
    std::vector<Route> routes_;
};

// Serves the router's routes on a listening server (QTcpServer or QSslServer).
class HttpServer : public QObject {
    Q_OBJECT
public:
    HttpServer(const HttpRouter& router, QTcpServer* server, bool isSecure,
               QObject* parent = nullptr);

private:
    void serve(QTcpSocket* socket);

    const HttpRouter& router_;
    QTcpServer* server_;
    bool isSecure_;
};
