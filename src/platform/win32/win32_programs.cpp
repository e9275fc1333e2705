#include "../programs.h"

namespace platform {

// On Windows programs are found by the system, and the base class already
// decodes their output with the system code page.
std::unique_ptr<Programs> makeDefaultPrograms() { return std::make_unique<Programs>(); }

} // namespace platform
