#include "routes.h"

namespace {

HttpResponse health(const HttpRequest&) {
    return HttpResponse::json(200, R"({"status":"Healthy"})");
}

} // namespace

void addRoutes(HttpRouter& router, const ApiContext&) {
    router.add("GET", "/health", health);
}
