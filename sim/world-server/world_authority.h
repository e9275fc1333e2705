#pragma once

#include "world.h"

#include <QSslConfiguration>
#include <QStringList>
#include <filesystem>

// The world's own certificate authority and the server certificate it signed
// for localhost and 127.0.0.1, made once per simulated machine with the openssl
// tool and kept in the world's "tls" folder. Only a build for the simulated
// machine trusts this authority (ca.pem).
namespace world_authority {

// Creates the authority and the server certificate when the world has none.
// Raises std::runtime_error when openssl fails.
void ensureCreated(const World& world);
// The server side of TLS with the world's certificate and key.
QSslConfiguration serverConfiguration(const World& world);
// What a public authority gives a site for its domain names, as LettuceEncrypt
// obtains it: a certificate for the names, signed by the world's authority,
// with its key, written to the two files. Raises std::runtime_error when the
// world has no authority or openssl fails.
void issueSiteCertificate(const World& world, const QStringList& domainNames,
                          const std::filesystem::path& certificateFile,
                          const std::filesystem::path& keyFile);

} // namespace world_authority
