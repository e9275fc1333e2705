#pragma once

#include <QByteArray>
#include <QString>
#include <sodium.h>

// SHA-256 digests in lower-case hex, as the release store publishes them.
namespace sha256_digest {

QString ofBytes(const QByteArray& bytes);
// Whether `digest` is written as these are: 64 lower-case hex digits.
bool isDigestText(const QString& digest);

// A digest taken piece by piece, while the bytes stream past.
class Stream {
public:
    Stream();
    void add(const char* data, qint64 size);
    // The digest of everything added; the stream is spent afterwards.
    QString finish();

private:
    crypto_hash_sha256_state state_;
};

} // namespace sha256_digest
