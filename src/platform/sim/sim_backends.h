#pragma once

#include "../platform.h"
#include "sim_root.h"

namespace sim {

// The simulated machine's backends over the given root folder.
platform::Backends makeBackends(const SimRoot& root);

} // namespace sim
