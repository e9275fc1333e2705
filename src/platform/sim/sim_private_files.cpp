/*
 * Creates private working folders and exclusively created files on the host file system, with
 * Windows paths translated through paths(). createPrivateFolder makes a randomly named folder and
 * attaches a restrictive DACL to it; removeFolderTree clears such a tree without reporting errors.
 * An ExclusiveFile creates its file on construction, keeps the descriptor open for its reads and
 * writes, and closes it on destruction. After keepReadOnly the same object can still read but no
 * longer write.
 */
#include "../platform.h"
#include "../private_files.h"
#include "../private_folder_name.h"
#include "../security_descriptor.h"
#include "sim_file_security.h"
#include "sim_paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {
namespace {

// Reads errno, so it must be called right after the failing call, before anything else can change
// it.
std::runtime_error failure(const std::string& what, const std::string& path) {
    return std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

// The simulated machine's paths, whose rights the files here obey.
const sim::SimPaths* simulatedPaths() {
    // Yields null when paths() is some other implementation. Callers then skip the simulated
    // rights check and use the DACL meant for a non-elevated user.
    return dynamic_cast<const sim::SimPaths*>(&paths());
}

std::string privateFolderDacl() {
    const sim::SimPaths* machine = simulatedPaths();
    if (machine && machine->root().isAdministrator()) {
        return std::string(security::AdministratorsOnlyFolderDacl);
    }
    return "D:P(A;OICI;FA;;;" + sim::userSid + ")";
}

} // namespace

std::string createPrivateFolder(const std::string& parentWindowsPath) {
    std::error_code ignored;
    // An error here can be ignored: if the parent is still missing, the mkdir below fails with
    // ENOENT and reports it.
    fs::create_directories(paths().toHost(parentWindowsPath), ignored);
    const std::string dacl = privateFolderDacl();
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string folder = parentWindowsPath + "\\" + randomPrivateFolderName();
        // mkdir never follows a link and fails on any existing name.
        if (::mkdir(paths().toHost(folder).c_str(), 0700) == 0) {
            try {
                // The folder is handed out only once its DACL is stored. If storing fails, the
                // folder, still empty, is removed and the exception goes on to the caller.
                sim::storeDescriptor(paths().toHost(folder), dacl);
            } catch (...) {
                ::rmdir(paths().toHost(folder).c_str());
                throw;
            }
            return folder;
        }
        // Only a name collision is worth another random name; other errors would just repeat.
        if (errno != EEXIST) {
            throw failure("Impossible de créer le dossier", folder);
        }
    }
    throw std::runtime_error("Impossible de créer un dossier de travail dans " + parentWindowsPath);
}

void removeFolderTree(const std::string& windowsPath) noexcept {
    // toHost can throw, for instance on a path without a drive or share, and an exception leaving
    // a noexcept function would end the process.
    try {
        std::error_code ignored;
        fs::remove_all(paths().toHost(windowsPath), ignored);
    } catch (...) {
    }
}

namespace {

// The file's folder must let the process add a file, as CreateFileW checks.
std::intptr_t createExclusively(const std::string& windowsPath) {
    if (const sim::SimPaths* machine = simulatedPaths()) {
        machine->requireWriteAccess("Impossible de créer le fichier ", paths().toHost(windowsPath));
    }
    // O_EXCL makes the open fail if the name exists, even as a link, so the file is always a new
    // one. The mode is for the owner alone.
    const int handle = ::open(paths().toHost(windowsPath).c_str(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (handle < 0) {
        throw failure("Impossible de créer le fichier", windowsPath);
    }
    return handle;
}

} // namespace

// The second initializer reads path_, so the class must declare path_ before handle_.
ExclusiveFile::ExclusiveFile(std::string windowsPath)
    : path_(std::move(windowsPath)), handle_(createExclusively(path_)) {}

ExclusiveFile::~ExclusiveFile() {
    ::close(int(handle_));
}

void ExclusiveFile::write(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(int(handle_), data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // write may accept only part of the data, so the loop carries on with the rest. Zero
        // counts as a failure, otherwise the loop might never end.
        if (written <= 0) {
            throw failure("Impossible d'écrire", path_);
        }
        data += written;
        size -= std::size_t(written);
    }
}

// Does one read, which may return fewer bytes than asked, and 0 at the end of the file. pread
// leaves the file position alone, so later writes continue where they were.
std::size_t ExclusiveFile::readAt(std::uint64_t offset, char* data, std::size_t size) const {
    for (;;) {
        const ssize_t count = ::pread(int(handle_), data, size, off_t(offset));
        if (count >= 0) {
            return std::size_t(count);
        }
        if (errno != EINTR) {
            throw failure("Impossible de lire", path_);
        }
    }
}

std::uint64_t ExclusiveFile::size() const {
    struct stat status {};
    if (::fstat(int(handle_), &status) != 0) {
        throw failure("Impossible de lire", path_);
    }
    return std::uint64_t(status.st_size);
}

void ExclusiveFile::flush() {
    if (::fsync(int(handle_)) != 0) {
        throw failure("Impossible d'écrire", path_);
    }
}

void ExclusiveFile::keepReadOnly() {
    // The descriptor's own link reopens the open file, not the name.
    const std::string self = "/proc/self/fd/" + std::to_string(handle_);
    // Opened before the old handle is closed, so a failure leaves the object usable as it was.
    const int readOnly = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
    if (readOnly < 0) {
        throw failure("Impossible de rouvrir", path_);
    }
    ::close(int(handle_));
    handle_ = readOnly;
}

} // namespace platform
