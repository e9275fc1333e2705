/*
 * Decides whether a token has expired by decoding its middle part and comparing its `exp` with a
 * given time. Each decoding failure becomes an empty result, which hasExpired passes on so that
 * callers can tell "unreadable" from "still valid".
 */
#include "token_expiry.h"

#include <QByteArray>
#include <QStringList>
#include <cmath>
#include <nlohmann/json.hpp>

namespace token_expiry {
namespace {

std::optional<double> expirySeconds(const QString& token) {
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3) {
        return std::nullopt;
    }
    QByteArray payload = parts[1].toLatin1();
    // Restores padding that the token may omit: 10 characters get two '=' to reach 12.
    while (payload.size() % 4 != 0) {
        payload += '=';
    }
    const auto decoded = QByteArray::fromBase64Encoding(
        payload, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    // With exceptions off, invalid JSON gives a discarded value, which the is_object test rejects.
    const nlohmann::json claims = nlohmann::json::parse(decoded.decoded.toStdString(), nullptr, false);
    if (!claims.is_object()) {
        return std::nullopt;
    }
    const auto exp = claims.find("exp");
    if (exp == claims.end() || !exp->is_number()) {
        return std::nullopt;
    }
    return std::trunc(exp->get<double>());
}

} // namespace

std::optional<bool> hasExpired(const QString& token, const QDateTime& now) {
    const std::optional<double> expiry = expirySeconds(token);
    if (!expiry) {
        return std::nullopt;
    }
    // Compared in milliseconds as doubles: exact for any real date, and no
    // overflow for an absurd `exp`.
    return double(now.toMSecsSinceEpoch()) > *expiry * 1000.0;
}

} // namespace token_expiry
