#pragma once

#include <string>
#include <string_view>

// UTF-8 <-> UTF-16 conversion for the Windows-shaped interfaces. Invalid input
// is replaced by U+FFFD rather than rejected.
namespace platform {

std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);

} // namespace platform
