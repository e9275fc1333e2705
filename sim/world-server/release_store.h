#pragma once

#include "http_message.h"
#include "world.h"

// The release store: GET of any path under /releases/ or /objets100c/ answers
// the file of that path below the world's "store" folder (filled by
// talvora-release publish), 404 when there is none. A path with "..", "." or
// a backslash in it is refused with 400.
HttpResponse releaseStoreFile(const HttpRequest& request, const World& world);
