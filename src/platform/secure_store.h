#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace platform {

// Raised by the store with a French message.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The entry was read but cannot be decrypted: only such an entry may be set
// aside. A store that cannot be opened raises a plain StoreError.
class UnreadableEntryError : public StoreError {
public:
    using StoreError::StoreError;
};

// Per-user key-value store, encrypted at rest. Writes are atomic: a crash
// leaves the old value or the new one, never a torn one.
class SecureStore {
public:
    virtual ~SecureStore() = default;

    // The text under key, or nothing when there is none. Raises
    // UnreadableEntryError when the entry was read but cannot be decrypted, and
    // StoreError when it cannot be opened (locked, access denied).
    virtual std::optional<std::string> read(const std::string& key) = 0;
    virtual void write(const std::string& key, const std::string& value) = 0;
    // Moves an entry that cannot be used out of the way, keeping it, and returns
    // a description of where it went.
    virtual std::string setAside(const std::string& key) = 0;
};

} // namespace platform
