/*
 * Keeps routes in the order they were added and runs the first one whose path and method both
 * match exactly. A std::exception from the handler becomes a 500 answer.
 */
#include "router.h"

HttpResponse jsonAnswer(int status, const QByteArray& body) {
    return {status, "application/json", body};
}

void HttpRouter::add(const QByteArray& method, const QString& path, RouteHandler handler) {
    routes_.push_back({method, path, std::move(handler)});
}

HttpResponse HttpRouter::dispatch(const HttpRequest& request) const {
    bool pathKnown = false;
    for (const Route& route : routes_) {
        if (route.path != request.path) {
            continue;
        }
        // Noted before the method is compared, to tell 405 from 404; a later route may still hold
        // this path with the right method.
        pathKnown = true;
        if (route.method == request.method) {
            try {
                return route.handler(request);
            } catch (const std::exception&) {
                return jsonAnswer(500, R"({"error":"internal"})");
            }
        }
    }
    return pathKnown ? jsonAnswer(405, R"({"error":"method not allowed"})")
                     : jsonAnswer(404, R"({"error":"not found"})");
}
