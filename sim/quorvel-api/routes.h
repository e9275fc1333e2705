#pragma once

#include "api_settings.h"
#include "router.h"

#include <QString>

// What the endpoints may need of the running API.
struct ApiContext {
    QString installFolder;
    ApiSettings settings;
};

// Adds every endpoint of the API to the router; the context outlives the router.
void addRoutes(HttpRouter& router, const ApiContext& context);
