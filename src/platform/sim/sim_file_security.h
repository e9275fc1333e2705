#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The security descriptors of the simulated drives' files and folders, as
// SDDL text in an extended attribute of the host entry: like an NTFS
// descriptor it moves with its entry when the entry is renamed, and a copy
// does not take it (CopyFileW gives the copy its folder's inherited rights).
// An entry without one has what its folders give it.
namespace sim {

// The simulated user's SID, in the descriptors the machine makes for them.
extern const std::string userSid;

// Whether a process of the simulated user holds the SID: the user's own,
// Users, Authenticated Users, INTERACTIVE and Everyone; Administrators too
// when it is elevated.
bool heldByProcess(const std::string& sid, bool elevated);

std::optional<std::string> storedDescriptor(const std::filesystem::path& hostPath);
// Raises std::runtime_error when the host's file system keeps no extended
// attributes: the machine would then grant what it should refuse.
void storeDescriptor(const std::filesystem::path& hostPath, std::string_view sddl);

} // namespace sim
