/*
 * Computes SHA-256 digests with libsodium, in one go or piece by piece, and writes them as
 * lower-case hex.
 */
#include "sha256_digest.h"

#include <array>

namespace sha256_digest {

Stream::Stream() {
    crypto_hash_sha256_init(&state_);
}

void Stream::add(const char* data, qint64 size) {
    crypto_hash_sha256_update(&state_, reinterpret_cast<const unsigned char*>(data),
                              static_cast<unsigned long long>(size));
}

// Finalising consumes the state, so neither add nor finish may follow. Adding "ab" and then "c"
// gives the same text as ofBytes("abc").
QString Stream::finish() {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256_final(&state_, digest.data());
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size())).toHex());
}

QString ofBytes(const QByteArray& bytes) {
    Stream stream;
    stream.add(bytes.constData(), bytes.size());
    return stream.finish();
}

// 32 bytes make 64 digits. Upper case is refused because digests are compared as plain text, where
// "AB" and "ab" differ.
bool isDigestText(const QString& digest) {
    if (digest.size() != qsizetype{2} * crypto_hash_sha256_BYTES) {
        return false;
    }
    for (const QChar c : digest) {
        const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                         (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
        if (!hex) {
            return false;
        }
    }
    return true;
}

} // namespace sha256_digest
