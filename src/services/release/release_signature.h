#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Authenticity of what the release store serves: an ed25519 signature (in
// base64, in the file "<name>.sig" beside the signed file) over the file's
// exact bytes, made with one of the maker's keys. The keys are the build
// setting TALVORA_RELEASE_PUBLIC_KEYS, a list so that a new key can be added
// before the old one is retired; a build for the simulated machine also
// trusts the simulated world's key.
namespace release_signature {

// Raw 32-byte public keys; a malformed key of the setting is left out.
QList<QByteArray> trustedKeys();
// True when the signature verifies the content with one of trustedKeys().
bool verifies(const QByteArray& content, const QByteArray& signatureText);

} // namespace release_signature
