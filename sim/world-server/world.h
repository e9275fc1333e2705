#pragma once

#include <QString>
#include <filesystem>
#include <nlohmann/json.hpp>

struct HttpRequest;

// The simulated outside world lives in the folder "world" of the machine's
// root: its configuration (accounts, public address, the addresses the manager
// uses), its certificate authority, and the journal of the requests it served.
class World {
public:
    explicit World(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path configFile() const { return folder_ / "config.json"; }
    std::filesystem::path tlsFolder() const { return folder_ / "tls"; }
    std::filesystem::path journalFile() const { return folder_ / "requests.jsonl"; }

    // Read again on every call, so that the world can change while the server runs.
    // An absent file is an empty world; an invalid one raises std::runtime_error.
    nlohmann::json config() const;
    // Points the manager's three outside services at this server.
    void announce(const QString& baseUrl) const;
    // One line per request: method, path and query, never the body.
    void journal(const HttpRequest& request) const;

private:
    std::filesystem::path folder_;
};
