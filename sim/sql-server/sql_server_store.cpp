/*
 * Loads the server state from a JSON file and writes it back under a file lock. Readers share the
 * lock, while an edit holds it alone through load, change and write. The lock is a local object,
 * so it is released on each way out, exceptions included.
 */
#include "sql_server_store.h"

#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace sim::sql {
namespace {

// flock on a file beside the state, released when the lock goes away.
class StateLock {
public:
    StateLock(const fs::path& folder, int operation) {
        fs::create_directories(folder);
        fd_ = ::open((folder / "state.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0 || ::flock(fd_, operation) != 0) {
            // The destructor does not run when a constructor throws, so the descriptor is closed
            // here.
            if (fd_ >= 0) {
                ::close(fd_);
            }
            throw std::runtime_error("cannot lock the simulated SQL Server state");
        }
    }
    ~StateLock() { ::close(fd_); }
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;

private:
    int fd_ = -1;
};

ServerState load(const fs::path& file) {
    if (!fs::exists(file)) {
        return {};
    }
    return stateFromJson(nlohmann::json::parse(readWholeFile(file)));
}

} // namespace

ServerState SqlServerStore::read() const {
    StateLock lock(folder(), LOCK_SH);
    return load(folder() / "state.json");
}

// The change must not call read or edit on the same store: that would open the lock file again and
// wait forever for the lock already held here.
void SqlServerStore::edit(const std::function<void(ServerState&)>& change) const {
    StateLock lock(folder(), LOCK_EX);
    ServerState state = load(folder() / "state.json");
    const nlohmann::json before = stateToJson(state);
    change(state);
    // Most runs only read; writing (and syncing) nothing keeps them quick.
    if (const nlohmann::json after = stateToJson(state); after != before) {
        writeFileAtomically(folder() / "state.json", after.dump(2));
    }
}

std::string SqlServerStore::computerName() const {
    return root_.settings().value("computerName", "TALVORA-PC");
}

} // namespace sim::sql
