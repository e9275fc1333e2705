#pragma once

#include "platform/sim/sim_root.h"

namespace sim {

// From here on, what the tool writes to its standard output and standard
// error (UTF-8 in the code) leaves in the code page given, as a Windows console
// tool's redirected output does.
void writeConsoleInCodePage(int codePage);
// The machine's OEM code page, which console tools write in.
int oemCodePage(const SimRoot& machine);

} // namespace sim
