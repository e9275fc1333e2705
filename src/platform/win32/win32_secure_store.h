#pragma once

#include "../secure_store.h"

#include <filesystem>

namespace win32 {

// The user's store: one file per entry, sealed with DPAPI for the current
// Windows user. The entry's name is the DPAPI entropy, so entries cannot be
// swapped.
class Win32SecureStore : public platform::SecureStore {
public:
    // The store under the user's local application data.
    Win32SecureStore();
    explicit Win32SecureStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

    std::optional<std::string> read(const std::string& key) override;
    void write(const std::string& key, const std::string& value) override;
    std::string setAside(const std::string& key) override;

private:
    std::filesystem::path entryFile(const std::string& key) const;

    std::filesystem::path folder_;
};

} // namespace win32
