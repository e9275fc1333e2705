#pragma once

#include "http_message.h"

#include <functional>
#include <vector>

// The API's answers are JSON texts written as they are sent.
HttpResponse jsonAnswer(int status, const QByteArray& body);

using RouteHandler = std::function<HttpResponse(const HttpRequest&)>;

// Endpoints as routes: a method and an exact path.
class HttpRouter {
public:
    void add(const QByteArray& method, const QString& path, RouteHandler handler);
    // 404 for an unknown path, 405 for a known path with another method, 500
    // when the endpoint fails.
    HttpResponse dispatch(const HttpRequest& request) const;

private:
    struct Route {
        QByteArray method;
        QString path;
        RouteHandler handler;
    };
    std::vector<Route> routes_;
};
