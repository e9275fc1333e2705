#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>

namespace test_support {

// An unsigned-looking JSON Web Token whose payload is the given claims.
inline QString tokenWithClaims(const nlohmann::json& claims) {
    const auto part = [](const nlohmann::json& value) {
        return QByteArray::fromStdString(value.dump())
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    return QString::fromLatin1(part({{"alg", "HS256"}, {"typ", "JWT"}}) + '.' + part(claims) + ".c2lnbmF0dXJl");
}

inline QString tokenExpiringAt(const QDateTime& expiry) {
    return tokenWithClaims({{"exp", expiry.toSecsSinceEpoch()}});
}

// The one account of the simulated account service in these tests.
inline nlohmann::json jeanDupont() {
    return {{"id", 42},
            {"nicename", "jdupont"},
            {"email", "jean.dupont@exemple.fr"},
            {"displayName", "Jean Dupont"},
            {"password", "Mot-de-passe-1"}};
}

} // namespace test_support
