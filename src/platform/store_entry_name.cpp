/*
 * Builds an entry's file name byte by byte; '%' is escaped too, so different keys keep different
 * names: "a/b" gives "a%2fb.entry".
 */
#include "store_entry_name.h"

#include <cctype>

namespace platform {

std::string storeEntryFileName(const std::string& key) {
    static const char* hex = "0123456789abcdef";
    std::string name;
    for (unsigned char c : key) {
        if (std::isalnum(c) || c == '_' || c == '-') {
            name += static_cast<char>(c);
        } else {
            name += '%';
            name += hex[c >> 4];
            name += hex[c & 0xF];
        }
    }
    return name + ".entry";
}

} // namespace platform
