#pragma once

#include <filesystem>
#include <string>

namespace platform {

// The services speak Windows path text (UTF-8) everywhere; this maps such a
// text to a path of the host for file access, and back. Windows paths are
// case-insensitive; a drive path (C:\...) and a UNC path (\\server\share\...)
// are both accepted.
class Paths {
public:
    virtual ~Paths() = default;

    virtual std::filesystem::path toHost(const std::string& windowsPath) const = 0;
    // The Windows text of a host path; empty when it lies outside every drive.
    virtual std::string fromHost(const std::filesystem::path& hostPath) const = 0;
    // The user's temporary folder, as Windows path text without a trailing separator.
    virtual std::string tempFolder() const = 0;
    // Replaces the file's whole content so that a crash leaves the old content
    // or the new one: a temporary file in the same folder, flushed to disk, then
    // swapped in (on Windows with ReplaceFileW, which keeps the file's security).
    // Raises std::runtime_error with a French message on failure.
    virtual void writeFileAtomically(const std::filesystem::path& hostFile,
                                     const std::string& content) const = 0;
    // Creates the folder and any missing folder above it. Raises
    // std::runtime_error with a French message and the Windows code on failure
    // (5 where the user may not write, as under Program Files without elevation).
    virtual void createDirectories(const std::filesystem::path& hostFolder) const = 0;
    // Writes to the disk what the system still holds in memory of the file
    // (FlushFileBuffers), so that a file written before a step that counts on
    // it survives a power cut. Raises std::runtime_error with a French message
    // and the Windows code (2 for a missing file, 5 where the user may not write).
    virtual void flushFile(const std::filesystem::path& hostFile) const = 0;
};

} // namespace platform
