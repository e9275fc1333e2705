#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <optional>

// What the simulated outside world tells a build for the simulated machine:
// the addresses of its services ("accountServiceUrl", "releaseStoreBaseUrl",
// "publicIpServiceUrl" in <sim root>/world/config.json, read at every call) and
// its certificate authority (<sim root>/world/tls/ca.pem). A Windows build has
// no simulated world and gets nothing from here.
namespace simulated_world {

std::optional<QString> address(const char* key);
QList<QSslCertificate> certificateAuthorities();

} // namespace simulated_world
