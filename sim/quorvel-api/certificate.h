#pragma once

#include <QJsonObject>
#include <QSslConfiguration>
#include <QString>

// The TLS configuration of the HTTPS port. With LettuceEncrypt active and
// domain names in the settings, the certificate a public authority gives for
// those names (the simulated world's, lettuce-encrypt.crt in the data folder,
// obtained again when the names change); otherwise a self-signed certificate
// for localhost and 127.0.0.1, quorvel-api.crt in the data folder (made with
// openssl the first time). Raises StartupError when it can be neither read
// nor made.
QSslConfiguration serverTlsConfiguration(const QString& dataFolder, const QJsonObject& settings);
