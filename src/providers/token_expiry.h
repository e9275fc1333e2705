#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// Reads the expiry of a JSON Web Token without checking its signature: three
// parts separated by ".", the middle one base64url text (padding optional) of
// a UTF-8 JSON object whose numeric `exp` counts seconds since 1970 UTC.
namespace token_expiry {

// Whether the token had expired at `now` (strictly after its `exp`, truncated
// to whole seconds); nothing when the token cannot be decoded.
std::optional<bool> hasExpired(const QString& token, const QDateTime& now);

} // namespace token_expiry
