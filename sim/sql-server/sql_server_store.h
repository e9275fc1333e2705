#pragma once

#include "platform/sim/sim_root.h"
#include "sql_server_state.h"

#include <filesystem>
#include <functional>

namespace sim::sql {

// The server's state in <sim root>/sqlserver/state.json, shared by every
// process of the machine. Changes hold an exclusive lock from reading to
// writing, so two stand-in tools running at once never lose each other's work.
class SqlServerStore {
public:
    explicit SqlServerStore(SimRoot root) : root_(std::move(root)) {}

    ServerState read() const;
    // Runs the change on the current state and writes the result back when it
    // differs, unless the change raises.
    void edit(const std::function<void(ServerState&)>& change) const;

    const SimRoot& root() const { return root_; }
    // The machine's name, which the servers' names start with.
    std::string computerName() const;

private:
    std::filesystem::path folder() const { return root_.folder() / "sqlserver"; }

    SimRoot root_;
};

} // namespace sim::sql
