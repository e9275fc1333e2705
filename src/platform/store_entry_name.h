#pragma once

#include <string>

namespace platform {

// The file that holds a secure store's entry: the key's letters, digits, '_'
// and '-' as they are, every other byte escaped as %xx, then ".entry".
std::string storeEntryFileName(const std::string& key);

} // namespace platform
