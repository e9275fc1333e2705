#pragma once

#include "routes.h"

// POST /graphql/ on the HTTPS port. The Api-Key header must hold a key of the
// key table (401 otherwise). The only document understood is the mutation
//   updateApiKey(apiKeyDto: {resetValue: true, id: N}) { id value }
// which stores a new random value for key N; it needs the "Admin" key or one
// with every right (code 0).
HttpResponse graphql(const HttpRequest& request, const ApiContext& context);
