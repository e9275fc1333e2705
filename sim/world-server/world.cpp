/*
 * Keeps the world's state in files, not in memory, so edits to the configuration take effect at
 * the next read.
 */
#include "world.h"

#include "http_message.h"
#include "platform/sim/sim_root.h"

#include <fstream>
#include <stdexcept>

World::World(std::filesystem::path folder) : folder_(std::move(folder)) {}

nlohmann::json World::config() const {
    if (!std::filesystem::exists(configFile())) {
        // No file means no settings, and callers fall back on their defaults.
        return nlohmann::json::object();
    }
    try {
        nlohmann::json config = nlohmann::json::parse(sim::readWholeFile(configFile()));
        if (!config.is_object()) {
            // Caught just below, so this error gets the file's path in its message as a parse
            // error does.
            throw std::runtime_error("ce n'est pas un objet JSON");
        }
        return config;
    } catch (const std::exception& error) {
        throw std::runtime_error("Configuration du monde simulé invalide (" +
                                 configFile().string() + "): " + error.what());
    }
}

void World::announce(const QString& baseUrl) const {
    // Starts from the current content so that accounts and other settings survive; an invalid file
    // throws before anything is written.
    nlohmann::json updated = config();
    updated["accountServiceUrl"] = baseUrl.toStdString();
    updated["releaseStoreBaseUrl"] = baseUrl.toStdString();
    updated["publicIpServiceUrl"] = (baseUrl + QStringLiteral("/ip")).toStdString();
    sim::writeFileAtomically(configFile(), updated.dump(2));
}

void World::journal(const HttpRequest& request) const {
    const nlohmann::json entry = {
        {"method", request.method.toStdString()},
        {"path", request.path.toStdString()},
        {"query", request.rawQuery.toStdString()},
    };
    // Appends one JSON object per line.
    std::ofstream out(journalFile(), std::ios::app);
    out << entry.dump() << '\n';
}
