#pragma once

#include "../secure_store.h"
#include "sim_root.h"

namespace sim {

// The user's encrypted store on the simulated machine: one file per entry,
// sealed with XChaCha20-Poly1305 under a key file that only its owner can read.
// The entry's name is bound to its ciphertext, so entries cannot be swapped.
class SimSecureStore : public platform::SecureStore {
public:
    explicit SimSecureStore(SimRoot root) : root_(std::move(root)) {}

    std::optional<std::string> read(const std::string& key) override;
    void write(const std::string& key, const std::string& value) override;
    std::string setAside(const std::string& key) override;

private:
    std::filesystem::path entryFile(const std::string& key) const;
    std::string loadKey(bool createWhenMissing) const;

    SimRoot root_;
};

} // namespace sim
