/*
 * Keeps each entry as one encrypted file and opens it again on read. Both read and write
 * initialise libsodium, then take the user's single key from loadKey, which only write lets create
 * a missing key file. An entry file holds the nonce followed by the ciphertext with its tag, and
 * the entry's name goes into the tag as associated data. A missing entry is an empty result, an
 * entry whose bytes cannot be opened is an UnreadableEntryError, and a file that cannot be opened
 * is a StoreError. setAside renames an entry, so that its name is free for a new write.
 */
#include "sim_secure_store.h"

#include "platform/store_entry_name.h"

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace sim {
namespace {

constexpr std::size_t KeySize = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t NonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t TagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;

// sodium_init returns 1 when it has already run, so calling this before each read and write is
// harmless; only a negative result is a failure.
void requireSodium() {
    if (sodium_init() < 0) {
        throw platform::StoreError("Impossible d'initialiser le chiffrement du stockage sécurisé");
    }
}

} // namespace

fs::path SimSecureStore::entryFile(const std::string& key) const {
    return root_.userFolder() / "store" / platform::storeEntryFileName(key);
}

// Returns an empty string only when the key file is absent and may not be created. A loaded key
// has exactly KeySize bytes, so callers can tell the two apart.
std::string SimSecureStore::loadKey(bool createWhenMissing) const {
    const fs::path keyFile = root_.userFolder() / "store.key";
    std::error_code ec;
    // Only a confirmed absence leads to a new key. Any other status error goes on to the read
    // below, because replacing an existing key would make every entry sealed under it
    // undecipherable.
    if (fs::status(keyFile, ec).type() == fs::file_type::not_found) {
        if (!createWhenMissing) {
            return {};
        }
        // New folders get their mode from the umask, so the folder is narrowed to its owner before
        // the key is written into it.
        fs::create_directories(root_.userFolder());
        ::chmod(root_.userFolder().c_str(), 0700);
        std::string key(KeySize, '\0');
        randombytes_buf(key.data(), key.size());
        writeFileAtomically(keyFile, key);
        return key;
    }
    std::string key;
    try {
        key = readWholeFile(keyFile);
    } catch (const std::exception& error) {
        throw platform::StoreError(
            std::string("La clé du stockage sécurisé ne peut pas être ouverte: ") + error.what());
    }
    // libsodium takes the key as a bare pointer and reads KeySize bytes from it, so a shorter key
    // would be read past its end.
    if (key.size() != KeySize) {
        throw platform::StoreError("La clé du stockage sécurisé est endommagée");
    }
    return key;
}

std::optional<std::string> SimSecureStore::read(const std::string& key) {
    requireSodium();
    const fs::path file = entryFile(key);
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (status.type() == fs::file_type::not_found) {
        return std::nullopt;
    }
    std::string sealed;
    try {
        // Thrown inside the try so that a folder or a failed status gets the same StoreError
        // wording as a failed read.
        if (ec || !fs::is_regular_file(status)) {
            throw std::runtime_error(ec ? ec.message() : file.string() + " n'est pas un fichier");
        }
        sealed = readWholeFile(file);
    } catch (const std::exception& error) {
        throw platform::StoreError(
            "L'entrée « " + key +
            " » du stockage sécurisé ne peut pas être ouverte: " + error.what());
    }
    // No key is created here: a new one could not open an entry that already exists.
    const std::string storeKey = loadKey(false);
    // The shortest entry, an empty value, is 24 + 16 = 40 bytes. Fewer would also make the
    // subtraction below wrap around.
    if (storeKey.empty() || sealed.size() < NonceSize + TagSize) {
        throw platform::UnreadableEntryError("L'entrée « " + key +
                                             " » du stockage sécurisé est illisible");
    }
    std::string plain(sealed.size() - NonceSize - TagSize, '\0');
    unsigned long long plainLength = 0;
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data());
    const auto* cipher = nonce + NonceSize;
    // The tag covers the ciphertext and the entry's name, so altered bytes, another key or a file
    // copied from another entry all fail here.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(plain.data()), &plainLength, nullptr, cipher,
            sealed.size() - NonceSize, reinterpret_cast<const unsigned char*>(key.data()),
            key.size(), nonce, reinterpret_cast<const unsigned char*>(storeKey.data())) != 0) {
        throw platform::UnreadableEntryError("L'entrée « " + key +
                                             " » du stockage sécurisé ne peut pas être déchiffrée");
    }
    plain.resize(plainLength);
    return plain;
}

void SimSecureStore::write(const std::string& key, const std::string& value) {
    requireSodium();
    const std::string storeKey = loadKey(true);
    // A 5-byte value gives 24 + 5 + 16 = 45 bytes.
    std::string sealed(NonceSize + value.size() + TagSize, '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    // Each write needs a fresh nonce, since repeating one under the same key breaks the
    // encryption; 24 random bytes make a repeat negligible.
    randombytes_buf(nonce, NonceSize);
    unsigned long long cipherLength = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        nonce + NonceSize, &cipherLength, reinterpret_cast<const unsigned char*>(value.data()),
        value.size(), reinterpret_cast<const unsigned char*>(key.data()), key.size(), nullptr,
        nonce, reinterpret_cast<const unsigned char*>(storeKey.data()));
    sealed.resize(NonceSize + cipherLength);
    try {
        writeFileAtomically(entryFile(key), sealed);
    } catch (const std::exception& error) {
        throw platform::StoreError("Impossible d'écrire l'entrée « " + key +
                                   " » du stockage sécurisé: " + error.what());
    }
}

std::string SimSecureStore::setAside(const std::string& key) {
    const fs::path file = entryFile(key);
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", std::gmtime(&now));
    fs::path aside = file;
    aside += std::string(".illisible-") + stamp;
    // The stamp counts whole seconds, so a second entry set aside within the same second gets
    // "-2". Without this check the rename would replace the earlier copy.
    for (int n = 2; fs::exists(aside); ++n) {
        aside = file;
        aside += std::string(".illisible-") + stamp + "-" + std::to_string(n);
    }
    std::error_code ec;
    fs::rename(file, aside, ec);
    if (ec) {
        throw platform::StoreError("Impossible de mettre de côté l'entrée « " + key +
                                   " »: " + ec.message());
    }
    return aside.string();
}

} // namespace sim
