#pragma once

#include <QSslConfiguration>
#include <QString>

// The TLS configuration of the HTTPS port, with a self-signed certificate for
// localhost and 127.0.0.1 kept in the data folder (made with openssl the first
// time). Raises StartupError when it can be neither read nor made.
QSslConfiguration serverTlsConfiguration(const QString& dataFolder);
