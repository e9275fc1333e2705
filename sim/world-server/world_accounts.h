#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "world.h"

// The account service's accounts, kept in the world's configuration:
//   "accounts": [{"id": 7, "nicename": "jdupont", "email": "jean@exemple.fr",
//                 "displayName": "Jean Dupont", "passwordHash": "$argon2id$…"}]
// Passwords are kept as Argon2id hashes, never in the clear.
namespace world_accounts {

struct Account {
    qint64 id = 0;
    std::string nicename;
    std::string email;
    // An account without a display name answers without `user_display_name`,
    // as a broken site would.
    std::optional<std::string> displayName;
};

// Adds the account, replacing one with the same nicename.
void add(const World& world, const Account& account, const std::string& password);
bool passwordMatches(const nlohmann::json& account, const std::string& password);

} // namespace world_accounts
