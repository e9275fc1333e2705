#pragma once

#include "platform/sim/sim_root.h"
#include "world_accounts.h"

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
    return QString::fromLatin1(part({{"alg", "HS256"}, {"typ", "JWT"}}) + '.' + part(claims) +
                               ".c2lnbmF0dXJl");
}

inline QString tokenExpiringAt(const QDateTime& expiry) {
    return tokenWithClaims({{"exp", expiry.toSecsSinceEpoch()}});
}

// The one account of the simulated account service in these tests, whose
// password is "Mot-de-passe-1".
inline void addJeanDupont(const sim::SimRoot& root, bool withDisplayName = true) {
    world_accounts::Account account;
    account.id = 42;
    account.nicename = "jdupont";
    account.email = "jean.dupont@exemple.fr";
    if (withDisplayName) {
        account.displayName = "Jean Dupont";
    }
    world_accounts::add(World(root.folder() / "world"), account, "Mot-de-passe-1");
}

} // namespace test_support
