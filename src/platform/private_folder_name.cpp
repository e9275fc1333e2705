/*
 * Builds folder names from a fixed prefix and random digits.
 */
#include "private_folder_name.h"

#include <random>

namespace platform {

std::string randomPrivateFolderName() {
    std::random_device source;
    static const char digits[] = "0123456789abcdef";
    std::string name = "talvora-";
    for (int i = 0; i < 16; ++i) {
        // Four random bits per digit, 64 in all.
        name += digits[source() % 16];
    }
    return name;
}

} // namespace platform
