#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <optional>

// What the simulated outside world tells a build for the simulated machine:
// the addresses of its services ("accountServiceUrl", "releaseStoreBaseUrl",
// "publicIpServiceUrl" in <sim root>/world/config.json, read at every call) and
// its certificate authority (<sim root>/world/tls/ca.pem) and its release
// signing key (<sim root>/world/signing/release.pub, base64). A Windows build
// has no simulated world and gets nothing from here.
namespace simulated_world {

std::optional<QString> address(const char* key);
QList<QSslCertificate> certificateAuthorities();
// The world's public signing key as base64 text, when the world has one.
std::optional<QByteArray> releasePublicKey();
// The SHA-256 thumbprint of the root under which the simulated machine
// reports its programs signed (sim_code_signature.h).
std::optional<QString> installerSignerRoot();

} // namespace simulated_world
