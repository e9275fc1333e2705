/*
 * Keeps an entry's SDDL text in an extended attribute and tells which SIDs a simulated process
 * holds. Reading answers nothing on any failure, whereas storing throws.
 */
#include "sim_file_security.h"

#include "../security_descriptor.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/xattr.h>
#include <vector>

namespace sim {
namespace {

constexpr const char* attribute = "user.talvora.sddl";

} // namespace

const std::string userSid = "S-1-5-21-3623811015-3361044348-30300820-1013";

bool heldByProcess(const std::string& sid, bool elevated) {
    using namespace platform::security;
    // Administrators counts only when elevated, so an entry granting BA alone gives an ordinary
    // process nothing.
    return sid == userSid || sid == Users || sid == AuthenticatedUsers || sid == Everyone ||
           sid == "IU" || (elevated && sid == Administrators);
}

std::optional<std::string> storedDescriptor(const std::filesystem::path& hostPath) {
    // The link itself, never what it points to, as a reparse point keeps its own descriptor.
    const ssize_t size = ::lgetxattr(hostPath.c_str(), attribute, nullptr, 0);
    if (size < 0) {
        return std::nullopt;
    }
    std::vector<char> value(static_cast<std::size_t>(size));
    // The first call asked for the size. Should the value grow in between, this one fails and
    // nothing is returned; if it shrinks, `read` gives the true length.
    const ssize_t read = ::lgetxattr(hostPath.c_str(), attribute, value.data(), value.size());
    if (read < 0) {
        return std::nullopt;
    }
    return std::string(value.data(), static_cast<std::size_t>(read));
}

void storeDescriptor(const std::filesystem::path& hostPath, std::string_view sddl) {
    // Flags of 0 create the attribute or replace an existing one.
    if (::lsetxattr(hostPath.c_str(), attribute, sddl.data(), sddl.size(), 0) != 0) {
        throw std::runtime_error("Impossible de protéger " + hostPath.string() + ": " +
                                 std::strerror(errno));
    }
}

} // namespace sim
