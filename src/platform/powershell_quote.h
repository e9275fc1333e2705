#pragma once

#include <string>

namespace platform {

// A PowerShell single-quoted string literal that PowerShell takes literally:
// every single quote inside (typographic ones included) is doubled. $ and `
// need nothing in single quotes.
std::string powershellSingleQuoted(const std::string& text);

} // namespace platform
