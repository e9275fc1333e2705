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
    // The user's Desktop, as Windows path text without a trailing separator.
    // Raises std::runtime_error with a French message when Windows cannot say.
    virtual std::string desktopFolder() const = 0;
    // Replaces the file's whole content so that a crash leaves the old content
    // or the new one: a temporary file in the same folder, flushed to disk, then
    // swapped in (on Windows with ReplaceFileW, which keeps the file's security).
    // Raises std::runtime_error with a French message on failure.
    virtual void writeFileAtomically(const std::filesystem::path& hostFile,
                                     const std::string& content) const = 0;
    // The same for a file that holds secrets: from before the new content is
    // written until after it is in place, the file grants SYSTEM and
    // Administrators alone and inherits nothing from its folder (the
    // temporary file is made so, and the file is given that DACL before and
    // after the swap). A non-elevated process then fails to open it with 5.
    virtual void writeProtectedFileAtomically(const std::filesystem::path& hostFile,
                                              const std::string& content) const = 0;
    // Gives an existing file that same DACL. Raises std::runtime_error in French.
    virtual void protectFile(const std::filesystem::path& hostFile) const = 0;
    // The file's whole content. Raises std::runtime_error with a French
    // message and the Windows code (5 where the file's DACL refuses the user).
    virtual std::string readFile(const std::filesystem::path& hostFile) const = 0;
    // Creates the folder and any missing folder above it. Raises
    // std::runtime_error with a French message and the Windows code on failure
    // (5 where the user may not write, as under Program Files without elevation).
    virtual void createDirectories(const std::filesystem::path& hostFolder) const = 0;
    // Writes to the disk what the system still holds in memory of the file
    // (FlushFileBuffers), so that a file written before a step that counts on
    // it survives a power cut. Raises std::runtime_error with a French message
    // and the Windows code (2 for a missing file, 5 where the user may not write).
    virtual void flushFile(const std::filesystem::path& hostFile) const = 0;
    // Gives a file or a folder a new name on the same volume, written through
    // to disk; the target must not exist. Raises std::runtime_error with a
    // French message and the Windows code (5 where the user may not write).
    virtual void rename(const std::filesystem::path& from,
                        const std::filesystem::path& to) const = 0;
    // Deletes the file or the folder with everything in it; a link inside is
    // removed, never followed, and nothing to delete is no failure. Raises
    // std::runtime_error with a French message and the Windows code.
    virtual void removeAll(const std::filesystem::path& hostPath) const = 0;
    // Copies a file's content and attributes to a new file or over an
    // existing one; the copy takes its folder's inherited rights, as
    // CopyFileW gives them. Raises std::runtime_error as above.
    virtual void copyFile(const std::filesystem::path& from,
                          const std::filesystem::path& to) const = 0;
};

} // namespace platform
