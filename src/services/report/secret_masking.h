#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

// Keeps secrets out of what the manager hands to someone else (the
// diagnostic report). Every masked value reads "***".
namespace secret_masking {

inline const QString mask = QStringLiteral("***");

// Whether a settings key names a secret: a password, a token, a secret, a
// credential or a key ("Password", "cptaPassword", "ApiKey", "Token"...).
bool isSecretName(const QString& key);

// The settings with the value of every secret-named key masked (whatever it
// holds: text, number, or every value inside an array or object), and the
// password of every connection string found in a text value. The masked
// values are added to `found`, so that they can be kept out of other texts.
nlohmann::ordered_json maskSettings(nlohmann::ordered_json settings, QStringList& found);

// "Password=…" and "Pwd=…" of connection strings, quoted or not, masked;
// the passwords are added to `found`.
QString maskConnectionStringPasswords(const QString& text, QStringList* found = nullptr);

// Every occurrence of each secret, in UTF-8, in UTF-16 and escaped as in a
// JSON text, replaced by the mask in the given UTF-8 bytes.
QByteArray removeSecrets(QByteArray bytes, const QStringList& secrets);

} // namespace secret_masking
