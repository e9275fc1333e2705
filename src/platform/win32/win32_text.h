#pragma once

#include "../utf.h"

#include <string>
#include <string_view>

// Windows wide strings are UTF-16, so they convert through the same code as
// the char16_t texts of the Scm interface.
namespace win32 {

inline std::wstring wide(std::string_view utf8) {
    const std::u16string text = platform::toUtf16(utf8);
    return std::wstring(text.begin(), text.end());
}

inline std::string narrow(std::wstring_view text) {
    return platform::toUtf8(std::u16string(text.begin(), text.end()));
}

} // namespace win32
