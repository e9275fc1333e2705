/*
 * Ties each path to its handler; the GraphQL one keeps a reference to the context and reads it at
 * each request.
 */
#include "routes.h"

#include "graphql_endpoint.h"

namespace {

HttpResponse health(const HttpRequest&) {
    return jsonAnswer(200, R"({"status":"Healthy"})");
}

} // namespace

void addRoutes(HttpRouter& router, const ApiContext& context) {
    router.add("GET", QStringLiteral("/health"), health);
    router.add("POST", QStringLiteral("/graphql/"),
               [&context](const HttpRequest& request) { return graphql(request, context); });
}
