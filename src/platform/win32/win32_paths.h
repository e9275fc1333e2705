#pragma once

#include "../paths.h"

namespace win32 {

// Windows path text is the host's own path.
class Win32Paths : public platform::Paths {
public:
    std::filesystem::path toHost(const std::string& windowsPath) const override;
    std::string fromHost(const std::filesystem::path& hostPath) const override;
    std::string tempFolder() const override;
    void writeFileAtomically(const std::filesystem::path& hostFile,
                             const std::string& content) const override;
    void createDirectories(const std::filesystem::path& hostFolder) const override;
};

// A temporary file in the file's folder, flushed to disk, then swapped in with
// ReplaceFileW (which keeps the file's security descriptor), or moved in with
// MoveFileExW when there is no file yet. Raises std::runtime_error in French.
void replaceFileAtomically(const std::filesystem::path& file, const std::string& content);

} // namespace win32
