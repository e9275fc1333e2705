#include "routes.h"

#include "graphql_endpoint.h"

namespace {

HttpResponse health(const HttpRequest&) {
    return HttpResponse::json(200, R"({"status":"Healthy"})");
}

} // namespace

void addRoutes(HttpRouter& router, const ApiContext& context) {
    router.add("GET", "/health", health);
    router.add("POST", "/graphql/",
               [&context](const HttpRequest& request) { return graphql(request, context); });
}
