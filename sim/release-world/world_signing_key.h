#pragma once

#include <filesystem>
#include <string>

// The simulated world's release signing key: an ed25519 key pair made once
// per world (<world>/signing/release.key, owner-only, and release.pub, the
// public key in base64), with which the world's store signs what it publishes.
// A build for the simulated machine trusts release.pub beside the maker's keys.
namespace sim {

class WorldSigningKey {
public:
    // Loads the world's key, making it when the world has none yet. Two
    // processes that make it at once end with the same key.
    static WorldSigningKey ensure(const std::filesystem::path& worldFolder);
    // A key of nobody's, for showing what an unknown signer gets.
    static WorldSigningKey generate();

    // The detached signature of the exact bytes, in base64 with a line feed.
    std::string sign(const std::string& bytes) const;
    std::string publicKeyBase64() const;

private:
    explicit WorldSigningKey(std::string secretKey);
    std::string secretKey_;
};

std::filesystem::path worldPublicKeyFile(const std::filesystem::path& worldFolder);

} // namespace sim
