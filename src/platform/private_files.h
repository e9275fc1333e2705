#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Files that a download or an installation works on, out of reach of other
// processes between the check and the use. Paths are Windows path text in UTF-8.
namespace platform {

// Creates a folder with a fresh random name below the parent folder (created
// when missing), that only the current user may open: a DACL granting the
// user alone, inheriting nothing. An elevated process's folder grants SYSTEM
// and Administrators alone instead: the same user's non-elevated processes
// hold Administrators for denial only, so they may not plant a file (a DLL
// that an installer run from there would load) nor read one. Returns its
// path. Raises std::runtime_error with a French message.
std::string createPrivateFolder(const std::string& parentWindowsPath);
// Deletes the folder and everything in it; never raises. Links inside are
// removed, never followed.
void removeFolderTree(const std::string& windowsPath) noexcept;

// A file created under a name that must not exist yet (an existing file or a
// planted link makes the creation fail), open for reading and writing. While
// it is open, other openers may read it but neither write, rename nor delete
// it (Windows sharing modes; on the simulated machine the file is owner-only).
class ExclusiveFile {
public:
    // Raises std::runtime_error with a French message.
    explicit ExclusiveFile(std::string windowsPath);
    ~ExclusiveFile();
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;

    // Appends; raises std::runtime_error.
    void write(const char* data, std::size_t size);
    // Reads up to size bytes at the offset; 0 at the end. Raises std::runtime_error.
    std::size_t readAt(std::uint64_t offset, char* data, std::size_t size) const;
    std::uint64_t size() const;
    // Flushes the content to disk; raises std::runtime_error.
    void flush();
    // Keeps the same file open for reading only, without looking its name up
    // again, so that it can be run (Windows and Linux refuse to start a
    // program open for writing); others still may not write or delete it.
    // Raises std::runtime_error.
    void keepReadOnly();
    const std::string& windowsPath() const { return path_; }
    // The HANDLE on Windows, the file descriptor on the simulated machine.
    std::intptr_t nativeHandle() const { return handle_; }

private:
    std::string path_;
    std::intptr_t handle_;
};

} // namespace platform
