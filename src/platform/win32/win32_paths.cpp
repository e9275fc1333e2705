#include "win32_paths.h"

#include "win32_text.h"

#include <windows.h>
#include <algorithm>
#include <stdexcept>
#include <utility>

namespace fs = std::filesystem;

namespace win32 {
namespace {

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() {
        if (valid()) {
            CloseHandle(handle_);
        }
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

// Writes the whole content; false with GetLastError set otherwise.
bool writeAll(HANDLE handle, const std::string& content) {
    std::size_t written = 0;
    while (written < content.size()) {
        constexpr std::size_t Chunk = 1 << 20;
        const DWORD toWrite = static_cast<DWORD>(std::min(Chunk, content.size() - written));
        DWORD done = 0;
        if (!WriteFile(handle, content.data() + written, toWrite, &done, nullptr)) {
            return false;
        }
        written += done;
    }
    return true;
}

unsigned long systemReplaceFile(const wchar_t* replaced, const wchar_t* replacement,
                                const wchar_t* backup) {
    return ReplaceFileW(replaced, replacement, backup, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                        nullptr)
               ? 0
               : GetLastError();
}

ReplaceFileFunction replaceFile = systemReplaceFile;

bool exists(const wchar_t* path) {
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

bool fill(const wchar_t* temporary, const std::string& content) {
    FileHandle handle(CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    return handle.valid() && writeAll(handle.get(), content) && FlushFileBuffers(handle.get());
}

struct SwapOutcome {
    DWORD error = 0;
    // False when the temporary file holds the only copy of a content.
    bool temporaryDeletable = true;
};

// After ReplaceFileW failed with 1176 or 1177, the original may lie under the
// backup name and the file's own name may be free: the new content goes into
// place, or else the original goes back.
SwapOutcome recover(const wchar_t* file, const wchar_t* temporary, const wchar_t* backup,
                    DWORD error) {
    if (exists(file)) {
        return {error, true};
    }
    if (MoveFileExW(temporary, file, MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(backup);
        return {0, true};
    }
    if (exists(backup) && MoveFileExW(backup, file, MOVEFILE_WRITE_THROUGH)) {
        return {error, true};
    }
    return {error, false};
}

// Swaps the filled temporary file in, keeping the original under the backup
// name until the new content is in place.
SwapOutcome swapIn(const wchar_t* file, const wchar_t* temporary, const wchar_t* backup) {
    if (!exists(file)) {
        return {MoveFileExW(temporary, file, MOVEFILE_WRITE_THROUGH) ? 0 : GetLastError(), true};
    }
    DWORD error = 0;
    // Another process (an antivirus, an indexer) may hold the file for a moment.
    for (int attempt = 0; attempt < 5; ++attempt) {
        error = replaceFile(file, temporary, backup);
        if (error != ERROR_SHARING_VIOLATION) {
            break;
        }
        Sleep(100);
    }
    if (error == 0) {
        DeleteFileW(backup);
        return {0, true};
    }
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
        return recover(file, temporary, backup, error);
    }
    return {error, true};
}

// Access denied under Program Files or Windows means the manager runs without elevation.
std::string adviceFor(DWORD error) {
    return error == ERROR_ACCESS_DENIED
               ? " : accès refusé, exécutez cette application avec des privilèges administrateur."
               : "";
}

std::runtime_error writeError(const fs::path& file, DWORD error) {
    return std::runtime_error("Impossible d'écrire le fichier " + narrow(file.wstring()) +
                              " (code " + std::to_string(error) + ")" + adviceFor(error));
}

} // namespace

ReplaceFileFunction setReplaceFileForTests(ReplaceFileFunction replace) {
    return std::exchange(replaceFile, replace ? replace : systemReplaceFile);
}

void replaceFileAtomically(const fs::path& file, const std::string& content) {
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(L".");
    wchar_t temporary[MAX_PATH];
    if (GetTempFileNameW(folder.c_str(), L"tlv", 0, temporary) == 0) {
        throw writeError(file, GetLastError());
    }
    if (!fill(temporary, content)) {
        const DWORD error = GetLastError();
        DeleteFileW(temporary);
        throw writeError(file, error);
    }
    const std::wstring backup = std::wstring(temporary) + L".old";
    const SwapOutcome outcome = swapIn(file.c_str(), temporary, backup.c_str());
    if (outcome.error != 0) {
        if (outcome.temporaryDeletable) {
            DeleteFileW(temporary);
        }
        throw writeError(file, outcome.error);
    }
}

fs::path Win32Paths::toHost(const std::string& windowsPath) const {
    return fs::path(wide(windowsPath));
}

std::string Win32Paths::fromHost(const fs::path& hostPath) const {
    return narrow(hostPath.wstring());
}

std::string Win32Paths::tempFolder() const {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH) {
        throw std::runtime_error("Impossible de trouver le dossier temporaire (code " +
                                 std::to_string(GetLastError()) + ")");
    }
    std::wstring folder(buffer, length);
    // A drive's root keeps its separator: "C:" alone would name the drive's current folder.
    if (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) {
        folder.pop_back();
    }
    return narrow(folder);
}

void Win32Paths::writeFileAtomically(const fs::path& hostFile, const std::string& content) const {
    replaceFileAtomically(hostFile, content);
}

void Win32Paths::createDirectories(const fs::path& hostFolder) const {
    const DWORD attributes = GetFileAttributesW(hostFolder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return;
    }
    if (hostFolder.has_parent_path() && hostFolder.parent_path() != hostFolder) {
        createDirectories(hostFolder.parent_path());
    }
    if (CreateDirectoryW(hostFolder.c_str(), nullptr)) {
        return;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS) {
        throw std::runtime_error("Impossible de créer le dossier " + narrow(hostFolder.wstring()) +
                                 " (code " + std::to_string(error) + ")" + adviceFor(error));
    }
}

void Win32Paths::flushFile(const fs::path& hostFile) const {
    // Any handle open for writing flushes what the system caches of the file.
    FileHandle handle(CreateFileW(hostFile.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid() || !FlushFileBuffers(handle.get())) {
        const DWORD error = GetLastError();
        throw std::runtime_error("Impossible d'écrire sur le disque le fichier " +
                                 narrow(hostFile.wstring()) + " (code " + std::to_string(error) +
                                 ")" + adviceFor(error));
    }
}

} // namespace win32
