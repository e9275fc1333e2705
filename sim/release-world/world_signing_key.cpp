/*
 * Makes, stores and uses an ed25519 key pair through libsodium. ensure loads the secret key from
 * the world's folder, calling createOnce when there is none, and writes the public key file if
 * that is missing; generate makes a key that stays in memory. sign and publicKeyBase64 work from
 * the secret key alone. That key is stored as raw bytes, while signatures and the public key are
 * base64 text.
 */
#include "world_signing_key.h"

#include "platform/sim/sim_root.h"

#include <cerrno>
#include <fcntl.h>
#include <sodium.h>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace sim {
namespace {

fs::path secretKeyFile(const fs::path& worldFolder) {
    return worldFolder / "signing" / "release.key";
}

std::string base64(const std::string& bytes) {
    // The encoded length includes the terminator that libsodium writes, which the resize below
    // cuts off: a 64-byte signature needs 89 bytes and leaves 88 characters.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(),
                      reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);
    return text;
}

void requireSodium() {
    // sodium_init returns 1 when the library is already set up, so this can run before each use.
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium indisponible");
    }
}

std::string newSecretKey() {
    requireSodium();
    std::string publicKey(crypto_sign_PUBLICKEYBYTES, '\0');
    std::string secretKey(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                        reinterpret_cast<unsigned char*>(secretKey.data()));
    // The public half can be dropped: an ed25519 secret key in libsodium's form contains it, and
    // publicKeyBase64 takes it from there.
    return secretKey;
}

void writeOwnerOnly(const fs::path& file, const std::string& content) {
    // O_EXCL refuses a name that already exists, and mode 0600 applies from creation, before any
    // byte is written.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        throw std::runtime_error("Impossible de créer " + file.string());
    }
    // A short write counts as a failure, and fsync gets the bytes to disk before createOnce gives
    // the file its final name.
    const bool written =
        ::write(fd, content.data(), content.size()) == ssize_t(content.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        throw std::runtime_error("Impossible d'écrire " + file.string());
    }
}

// Publishes a fresh key under the final name only if no other process got
// there first; the loser reads the winner's key.
void createOnce(const fs::path& keyFile) {
    fs::create_directories(keyFile.parent_path());
    fs::permissions(keyFile.parent_path(), fs::perms::owner_all, fs::perm_options::replace);
    fs::path pending = keyFile;
    pending += ".pending-" + std::to_string(::getpid());
    // A file left under this process id would make the O_EXCL open fail.
    fs::remove(pending);
    writeOwnerOnly(pending, newSecretKey());
    // Unlike a rename, link fails when the name exists, so the first process wins and the key
    // appears under its final name already complete.
    const bool linked = ::link(pending.c_str(), keyFile.c_str()) == 0;
    // Saved at once, because the remove below may change errno.
    const int linkError = errno;
    fs::remove(pending);
    if (!linked && linkError != EEXIST) {
        throw std::runtime_error("Impossible de créer " + keyFile.string());
    }
}

} // namespace

WorldSigningKey::WorldSigningKey(std::string secretKey) : secretKey_(std::move(secretKey)) {}

WorldSigningKey WorldSigningKey::ensure(const fs::path& worldFolder) {
    const fs::path keyFile = secretKeyFile(worldFolder);
    if (!fs::exists(keyFile)) {
        createOnce(keyFile);
    }
    WorldSigningKey key(readWholeFile(keyFile));
    if (key.secretKey_.size() != crypto_sign_SECRETKEYBYTES) {
        throw std::runtime_error("Clé de signature du monde illisible: " + keyFile.string());
    }
    // Derived from the key just loaded, so a process that lost the race writes the winner's public
    // key.
    if (!fs::exists(worldPublicKeyFile(worldFolder))) {
        writeFileAtomically(worldPublicKeyFile(worldFolder), key.publicKeyBase64() + "\n");
    }
    return key;
}

WorldSigningKey WorldSigningKey::generate() {
    return WorldSigningKey(newSecretKey());
}

std::string WorldSigningKey::sign(const std::string& bytes) const {
    requireSodium();
    std::string signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                         reinterpret_cast<const unsigned char*>(secretKey_.data()));
    return base64(signature) + "\n";
}

std::string WorldSigningKey::publicKeyBase64() const {
    std::string publicKey(crypto_sign_PUBLICKEYBYTES, '\0');
    crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char*>(publicKey.data()),
                                 reinterpret_cast<const unsigned char*>(secretKey_.data()));
    return base64(publicKey);
}

fs::path worldPublicKeyFile(const fs::path& worldFolder) {
    return worldFolder / "signing" / "release.pub";
}

} // namespace sim
