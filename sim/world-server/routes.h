#pragma once

#include "http_message.h"
#include "world.h"

#include <span>

// One line per service of the world: which requests it takes and who answers.
struct Route {
    enum class Match { Exact, Prefix };

    const char* method;
    const char* path;
    Match match;
    HttpResponse (*answer)(const HttpRequest& request, const World& world);
};

std::span<const Route> worldRoutes();

// Journals the request and answers it with the first route that takes it:
// 404 when none has its path, 405 when none has its method too, 500 with the
// reason when the route fails (an invalid world configuration, for instance).
HttpResponse dispatch(const HttpRequest& request, const World& world);
