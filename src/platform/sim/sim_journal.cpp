#include "sim_journal.h"

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/file.h>
#include <unistd.h>

namespace sim {

void appendJournal(const SimRoot& root, const std::string& program,
                   const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environmentNames) {
    const nlohmann::json entry = {
        {"program", program}, {"arguments", arguments}, {"environment", environmentNames}};
    const std::string line =
        entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    const int fd =
        ::open(root.journalFile().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    ::flock(fd, LOCK_EX);
    ssize_t ignored = ::write(fd, line.data(), line.size());
    (void)ignored;
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

} // namespace sim
