#pragma once

#include "platform/sim/sim_root.h"

#include <QProcess>
#include <QString>
#include <nlohmann/json.hpp>
#include <vector>

namespace test_support {

// The simulated world's HTTPS server as a child process on a free port of the
// loopback address, for the machine of the given root. It points the manager's
// outside services at itself; it is killed when this object goes away.
class WorldServerProcess {
public:
    explicit WorldServerProcess(const sim::SimRoot& root);
    ~WorldServerProcess();
    WorldServerProcess(const WorldServerProcess&) = delete;
    WorldServerProcess& operator=(const WorldServerProcess&) = delete;

    const QString& baseUrl() const { return baseUrl_; }
    // Sets keys of the world's configuration, which the server reads at every request.
    void configure(const nlohmann::json& keys) const;
    // The requests the server has answered so far: method, path, raw query.
    std::vector<nlohmann::json> requests() const;
    void stop();

private:
    std::filesystem::path worldFolder_;
    QProcess process_;
    QString baseUrl_;
};

} // namespace test_support
