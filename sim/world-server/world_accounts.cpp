/*
 * Keeps the simulated site's accounts inside the world's JSON configuration and checks passwords
 * against the hashes stored there. Adding an account reads the whole configuration, rebuilds the
 * account list and writes everything back, so the other settings in the same file survive.
 */
#include "world_accounts.h"

#include <sodium.h>
#include <stdexcept>

#include "platform/sim/sim_root.h"

namespace world_accounts {
namespace {

std::string hashPassword(const std::string& password) {
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure.
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium indisponible");
    }
    char hash[crypto_pwhash_STRBYTES];
    // The lowest cost is enough here: the simulated site only has to avoid
    // keeping passwords in the clear.
    if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_MIN,
                          crypto_pwhash_MEMLIMIT_MIN) != 0) {
        throw std::runtime_error("Échec du hachage du mot de passe");
    }
    return hash;
}

} // namespace

void add(const World& world, const Account& account, const std::string& password) {
    nlohmann::json config = world.config();
    nlohmann::json accounts = nlohmann::json::array();
    // An entry with the same nicename is dropped here and the new one appended below, so a
    // replaced account moves to the end: adding a to [a, b] gives [b, a].
    for (const nlohmann::json& existing : config.value("accounts", nlohmann::json::array())) {
        if (existing.value("nicename", "") != account.nicename) {
            accounts.push_back(existing);
        }
    }
    nlohmann::json entry = {{"id", account.id},
                            {"nicename", account.nicename},
                            {"email", account.email},
                            {"passwordHash", hashPassword(password)}};
    if (account.displayName) {
        entry["displayName"] = *account.displayName;
    }
    accounts.push_back(entry);
    config["accounts"] = accounts;
    sim::writeFileAtomically(world.configFile(), config.dump(2));
}

bool passwordMatches(const nlohmann::json& account, const std::string& password) {
    const auto hash = account.find("passwordHash");
    // An account without a usable hash matches no password instead of raising an error.
    if (hash == account.end() || !hash->is_string() || sodium_init() < 0) {
        return false;
    }
    const std::string& text = hash->get_ref<const std::string&>();
    // The hash text carries its own salt and cost settings, so verification needs no other
    // parameters.
    return crypto_pwhash_str_verify(text.c_str(), password.data(), password.size()) == 0;
}

} // namespace world_accounts
