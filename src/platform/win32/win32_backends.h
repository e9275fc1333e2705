#pragma once

#include "../platform.h"

namespace win32 {

// The real machine's backends: advapi32, DPAPI, the executable's resources.
platform::Backends makeBackends();

} // namespace win32
