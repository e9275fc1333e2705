#pragma once

#include <string>

namespace platform {

// A fresh, unguessable name for a private work folder ("talvora-" and 16 hex digits).
std::string randomPrivateFolderName();

} // namespace platform
