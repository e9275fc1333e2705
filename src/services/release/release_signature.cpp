/*
 * Decides whether bytes carry a signature made with one of the accepted keys. At each check the
 * list is rebuilt from the build setting, plus the simulated world's key where there is one. One
 * matching key is enough, and with no usable key nothing verifies.
 */
#include "release_signature.h"

#include "constants/simulated_world.h"
#include "services/util/console.h"

#include <sodium.h>

namespace release_signature {
namespace {

std::optional<QByteArray> decodedKey(const QByteArray& base64) {
    const auto decoded =
        QByteArray::fromBase64Encoding(base64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    // libsodium's verification takes a bare pointer and reads 32 bytes from it, so a key of
    // another length must not get through.
    if (!decoded || decoded.decoded.size() != crypto_sign_PUBLICKEYBYTES) {
        return std::nullopt;
    }
    return decoded.decoded;
}

} // namespace

QList<QByteArray> trustedKeys() {
    QList<QByteArray> texts = QByteArray(TALVORA_RELEASE_PUBLIC_KEYS).split(',');
    if (const std::optional<QByteArray> world = simulated_world::releasePublicKey()) {
        texts.append(*world);
    }
    QList<QByteArray> keys;
    for (const QByteArray& text : texts) {
        if (text.trimmed().isEmpty()) {
            continue;
        }
        if (const std::optional<QByteArray> key = decodedKey(text)) {
            keys.append(*key);
        } else {
            printLine(QStringLiteral(
                          "Clé publique de signature ignorée (base64 de 32 octets attendu): ") +
                      QString::fromLatin1(text.trimmed()));
        }
    }
    return keys;
}

bool verifies(const QByteArray& content, const QByteArray& signatureText) {
    // sodium_init returns 1 when the library is already set up, so calling it at each check is
    // fine and only a negative result refuses.
    if (sodium_init() < 0) {
        return false;
    }
    // A line break at the end of the signature file would fail the strict decoding, hence the
    // trim.
    const auto signature = QByteArray::fromBase64Encoding(signatureText.trimmed(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
    if (!signature || signature.decoded.size() != crypto_sign_BYTES) {
        return false;
    }
    for (const QByteArray& key : trustedKeys()) {
        if (crypto_sign_verify_detached(
                reinterpret_cast<const unsigned char*>(signature.decoded.constData()),
                reinterpret_cast<const unsigned char*>(content.constData()),
                static_cast<unsigned long long>(content.size()),
                reinterpret_cast<const unsigned char*>(key.constData())) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace release_signature
