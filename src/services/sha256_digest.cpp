/*
 * Computes SHA-256 digests with libsodium, of bytes in memory or of a file read piece by piece,
 * and returns them as lowercase hexadecimal text. Both ways end in the same helper, so equal
 * content gives equal text.
 */
#include "sha256_digest.h"

#include <QFile>
#include <array>
#include <sodium.h>

#include "platform/app_error.h"

namespace sha256_digest {
namespace {

// Finishes the state, which must not be updated afterwards. The 32 bytes become 64 digits.
QString hex(crypto_hash_sha256_state& state) {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256_final(&state, digest.data());
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size())).toHex());
}

} // namespace

QString ofBytes(const QByteArray& bytes) {
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(bytes.constData()),
                              static_cast<unsigned long long>(bytes.size()));
    return hex(state);
}

QString ofFile(const QString& hostFile) {
    QFile file(hostFile);
    if (!file.open(QIODevice::ReadOnly)) {
        throw AppError(QStringLiteral("Impossible de lire %1: %2").arg(hostFile, file.errorString()));
    }
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    // One 64 KiB buffer is reused, so memory use does not grow with the file.
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        const qint64 count = file.read(buffer.data(), qint64(buffer.size()));
        // A negative count is a read failure and 0 the end. Taking a failure for the end would
        // return the digest of a truncated file.
        if (count < 0) {
            throw AppError(QStringLiteral("Impossible de lire %1: %2").arg(hostFile, file.errorString()));
        }
        if (count == 0) {
            break;
        }
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                  static_cast<unsigned long long>(count));
    }
    return hex(state);
}

} // namespace sha256_digest
