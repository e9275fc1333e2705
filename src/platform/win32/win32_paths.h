#pragma once

#include "../paths.h"

namespace win32 {

// Windows path text is the host's own path.
class Win32Paths : public platform::Paths {
public:
    std::filesystem::path toHost(const std::string& windowsPath) const override;
    std::string fromHost(const std::filesystem::path& hostPath) const override;
    std::string tempFolder() const override;
    std::string desktopFolder() const override;
    void writeFileAtomically(const std::filesystem::path& hostFile,
                             const std::string& content) const override;
    void writeProtectedFileAtomically(const std::filesystem::path& hostFile,
                                      const std::string& content) const override;
    void protectFile(const std::filesystem::path& hostFile) const override;
    std::string readFile(const std::filesystem::path& hostFile) const override;
    void createDirectories(const std::filesystem::path& hostFolder) const override;
    void flushFile(const std::filesystem::path& hostFile) const override;
    void rename(const std::filesystem::path& from, const std::filesystem::path& to) const override;
    void removeAll(const std::filesystem::path& hostPath) const override;
    void copyFile(const std::filesystem::path& from,
                  const std::filesystem::path& to) const override;
};

// A temporary file in the file's folder, flushed to disk, then swapped in with
// ReplaceFileW (which keeps the file's security descriptor), or moved in with
// MoveFileExW when there is no file yet. ReplaceFileW may fail after moving
// the original away (1176, 1177): the temporary file is then moved into place,
// or the original put back, and the only copy of the content is never
// deleted. A sharing violation is retried briefly. The temporary file is
// created with the DACL given in SDDL (its folder's when none). Raises
// std::runtime_error in French.
void replaceFileAtomically(const std::filesystem::path& file, const std::string& content,
                           const std::string& temporaryDacl = {});

// Stands in for ReplaceFileW(replaced, replacement, backup, ...), returning 0
// or the error code, so that a test can make it fail as Windows may.
using ReplaceFileFunction = unsigned long (*)(const wchar_t* replaced, const wchar_t* replacement,
                                              const wchar_t* backup);
// Installs a stand-in (nullptr: ReplaceFileW itself); returns the previous one.
ReplaceFileFunction setReplaceFileForTests(ReplaceFileFunction replace);

} // namespace win32
