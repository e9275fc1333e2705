#pragma once

#include "http_message.h"
#include "world.h"

// The maker's account service, a WordPress site with the JWT sign-in route:
// POST /index.php?rest_route=/jwt-auth/v1/token with a JSON body holding
// `username` (a nicename or an e-mail address) and `password`.
//
// Accounts come from the world's configuration (world_accounts.h); "tokenLifetimeSeconds"
// (default 7 days) sets the tokens' `exp`.
HttpResponse signIn(const HttpRequest& request, const World& world);
