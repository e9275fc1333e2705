#include "powershell_quote.h"

namespace platform {

std::string powershellSingleQuoted(const std::string& text) {
    std::string quoted = "'";
    for (std::size_t i = 0; i < text.size(); ++i) {
        // PowerShell also ends a single-quoted string at the typographic
        // quotes U+2018 to U+201B (UTF-8 E2 80 98..9B); they are doubled too.
        const bool typographicQuote = i + 2 < text.size() &&
                                      static_cast<unsigned char>(text[i]) == 0xE2 &&
                                      static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                                      static_cast<unsigned char>(text[i + 2]) >= 0x98 &&
                                      static_cast<unsigned char>(text[i + 2]) <= 0x9B;
        if (typographicQuote) {
            const std::string mark = text.substr(i, 3);
            quoted += mark + mark;
            i += 2;
        } else {
            quoted += text[i];
            if (text[i] == '\'') {
                quoted += '\'';
            }
        }
    }
    quoted += '\'';
    return quoted;
}

} // namespace platform
