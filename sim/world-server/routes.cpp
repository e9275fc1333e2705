/*
 * Chooses who answers a request: a configured redirect first, then the route table. Exceptions
 * thrown on the way become a 500 response, so the routes can let configuration errors through.
 */
#include "routes.h"

#include "account_service.h"
#include "public_ip_echo.h"
#include "release_store.h"

namespace {

// Searched from the top, and the first entry matching both path and method answers.
const Route routes[] = {
    {"POST", "/index.php", Route::Match::Exact, signIn},
    {"GET", "/ip", Route::Match::Exact, publicIp},
    {"GET", "/releases/", Route::Match::Prefix, releaseStoreFile},
    {"GET", "/objets100c/", Route::Match::Prefix, releaseStoreFile},
};

// Exact takes "/ip" but not "/ip/"; Prefix takes anything that begins with the route's path.
bool takesPath(const Route& route, const QString& path) {
    const QString routePath = QString::fromUtf8(route.path);
    return route.match == Route::Match::Exact ? path == routePath : path.startsWith(routePath);
}

} // namespace

std::span<const Route> worldRoutes() {
    return routes;
}

HttpResponse dispatch(const HttpRequest& request, const World& world) {
    try {
        // Journalled first, so requests that are redirected, refused or fail later leave a trace
        // too.
        world.journal(request);
        // "redirects": {"<path>": {"status": 307, "location": "<URL>"}}, to
        // stand for a service that sends its callers elsewhere.
        const nlohmann::json redirects =
            world.config().value("redirects", nlohmann::json::object());
        // The key must equal the decoded path without its query, and the redirect applies whatever
        // the method.
        if (const auto redirect = redirects.find(request.path.toStdString());
            redirect != redirects.end()) {
            HttpResponse answer =
                HttpResponse::text(redirect->value("status", 302), QStringLiteral("Déplacé"));
            answer.location = QByteArray::fromStdString(redirect->value("location", std::string()));
            return answer;
        }
        bool pathKnown = false;
        for (const Route& route : worldRoutes()) {
            if (!takesPath(route, request.path)) {
                continue;
            }
            // The search goes on after a wrong method, as a later route may take the same path
            // with another. GET /index.php thus ends in 405 and an unknown path in 404.
            pathKnown = true;
            if (request.method == route.method) {
                return route.answer(request, world);
            }
        }
        return pathKnown ? HttpResponse::text(405, QStringLiteral("Méthode non autorisée"))
                         : HttpResponse::text(404, QStringLiteral("Introuvable"));
    } catch (const std::exception& error) {
        return HttpResponse::text(500, QString::fromUtf8(error.what()));
    }
}
