/*
 * Converts paths and carries out file work on Windows, with writes that replace a file in one
 * step. New content goes into a flushed temporary file beside the target, swapIn puts that under
 * the target's name, and recover sorts out a swap that stopped halfway. The protected variant adds
 * a restrictive DACL before, during and after that sequence. Helpers report Windows error codes,
 * and the public methods turn them into exceptions that name the path and the code.
 */
#include "win32_paths.h"

#include "../private_folder_name.h"
#include "../security_descriptor.h"
#include "win32_security.h"
#include "win32_text.h"

// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on
#include <algorithm>
#include <memory>
#include <shlobj.h>
#include <stdexcept>
#include <utility>

namespace fs = std::filesystem;

namespace win32 {
namespace {

// Owns a handle from CreateFileW and closes it at the end of the scope, also when an exception
// leaves it. Copying is deleted because two owners would close the same handle.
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
    // CreateFileW reports failure with INVALID_HANDLE_VALUE, not with null.
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

// Writes the whole content; false with GetLastError set otherwise.
bool writeAll(HANDLE handle, const std::string& content) {
    std::size_t written = 0;
    while (written < content.size()) {
        constexpr std::size_t Chunk = 1 << 20;
        // WriteFile takes a 32-bit count, so the content goes out in pieces of at most 1 MiB: 2.5
        // MiB takes writes of 1, 1 and 0.5 MiB. Empty content writes nothing and succeeds.
        const DWORD toWrite = static_cast<DWORD>(std::min(Chunk, content.size() - written));
        DWORD done = 0;
        if (!WriteFile(handle, content.data() + written, toWrite, &done, nullptr)) {
            return false;
        }
        // Advances by what was really written, so a short write is continued from where it
        // stopped.
        written += done;
    }
    return true;
}

// Returns 0 or the Windows error code, the contract that any function put in its place must keep.
// Failing to merge attributes or the DACL does not fail the replacement.
unsigned long systemReplaceFile(const wchar_t* replaced, const wchar_t* replacement,
                                const wchar_t* backup) {
    return ReplaceFileW(replaced, replacement, backup, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                        nullptr)
               ? 0
               : GetLastError();
}

// The function swapIn calls; one variable for the whole process, without a lock.
ReplaceFileFunction replaceFile = systemReplaceFile;

// True for folders as well; any failure to read the attributes counts as absent.
bool exists(const wchar_t* path) {
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

struct LocalFreer {
    void operator()(void* memory) const { LocalFree(memory); }
};

// A new file beside the target under a name nobody else holds, created with
// the DACL given (its folder's when none), filled and flushed. Empty with
// GetLastError set on failure; a half-written file is deleted.
std::wstring createFilled(const fs::path& folder, const std::string& dacl,
                          const std::string& content) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!dacl.empty() && !ConvertStringSecurityDescriptorToSecurityDescriptorW(
                             wide(dacl).c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
        return {};
    }
    // The conversion allocates the descriptor with LocalAlloc, so LocalFree must release it. It
    // has to live through all attempts, since the attributes point to it; a null descriptor is not
    // freed.
    const std::unique_ptr<void, LocalFreer> owned(descriptor);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::wstring temporary =
            (folder / (L"~" + wide(platform::randomPrivateFolderName()) + L".tmp")).wstring();
        // CREATE_NEW: never a file or a link that someone placed under that name.
        FileHandle handle(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0,
                                      descriptor ? &attributes : nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!handle.valid()) {
            // Only a taken name is worth another random one; any other error would come back on
            // the next attempt too.
            if (GetLastError() == ERROR_FILE_EXISTS) {
                continue;
            }
            return {};
        }
        if (!writeAll(handle.get(), content) || !FlushFileBuffers(handle.get())) {
            const DWORD error = GetLastError();
            CloseHandle(handle.get());
            DeleteFileW(temporary.c_str());
            SetLastError(error);
            return L"";
        }
        // Returning closes the handle first. The file was opened without sharing, so swapIn could
        // not move it while the handle was open.
        return temporary;
    }
    return {};
}

// What a swap attempt left behind: an error of 0 means the new content is in place, and otherwise
// the flag tells the caller whether it may delete the temporary file.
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
    // The file's name is still taken, so nothing needs to go back and the temporary file can be
    // dropped.
    if (exists(file)) {
        return {error, true};
    }
    // With the name free, finishing the replacement is tried first; success turns the reported
    // failure into 0, and only then is the original under the backup name deleted.
    if (MoveFileExW(temporary, file, MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(backup);
        return {0, true};
    }
    if (exists(backup) && MoveFileExW(backup, file, MOVEFILE_WRITE_THROUGH)) {
        return {error, true};
    }
    // Neither move worked, so the caller must leave the temporary file where it is.
    return {error, false};
}

// Swaps the filled temporary file in, keeping the original under the backup
// name until the new content is in place.
SwapOutcome swapIn(const wchar_t* file, const wchar_t* temporary, const wchar_t* backup) {
    if (!exists(file)) {
        // There is no original to keep, so a plain move is enough. It does not overwrite: if the
        // file appears after the check, the move fails.
        return {MoveFileExW(temporary, file, MOVEFILE_WRITE_THROUGH) ? 0 : GetLastError(), true};
    }
    DWORD error = 0;
    // Another process (an antivirus, an indexer) may hold the file for a moment.
    for (int attempt = 0; attempt < 5; ++attempt) {
        error = replaceFile(file, temporary, backup);
        // Only a sharing violation is retried, five tries with 100 ms after each, so a file that
        // stays locked costs about half a second before the error is returned.
        if (error != ERROR_SHARING_VIOLATION) {
            break;
        }
        Sleep(100);
    }
    if (error == 0) {
        // The backup is deleted only after success. If that deletion fails, the write still counts
        // as done.
        DeleteFileW(backup);
        return {0, true};
    }
    // These are the two codes, 1176 and 1177, after which files may have changed names; other
    // errors are reported as they are.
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

// Swaps in another replace function and returns the previous one, so that a test can put it back;
// null selects the system's.
ReplaceFileFunction setReplaceFileForTests(ReplaceFileFunction replace) {
    return std::exchange(replaceFile, replace ? replace : systemReplaceFile);
}

// Leaves either the old or the new content under the file's name where the swap or its recovery
// succeeds, and throws otherwise. The DACL applies to the temporary file from its creation.
void replaceFileAtomically(const fs::path& file, const std::string& content,
                           const std::string& temporaryDacl) {
    // The temporary file must be in the target's folder, so that the swap is a rename on one
    // volume. A bare name such as "a.txt" has no parent and uses the current folder.
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(L".");
    const std::wstring temporary = createFilled(folder, temporaryDacl, content);
    if (temporary.empty()) {
        throw writeError(file, GetLastError());
    }
    // Derived from the random name: "~x.tmp" gets the backup "~x.tmp.old" in the same folder.
    const std::wstring backup = temporary + L".old";
    const SwapOutcome outcome = swapIn(file.c_str(), temporary.c_str(), backup.c_str());
    if (outcome.error != 0) {
        // When recovery failed the temporary file stays on disk, as it may be the only copy left.
        if (outcome.temporaryDeletable) {
            DeleteFileW(temporary.c_str());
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
    // A length above MAX_PATH is the size that would have been needed, and the buffer then holds
    // no path.
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH) {
        throw std::runtime_error("Impossible de trouver le dossier temporaire (code " +
                                 std::to_string(GetLastError()) + ")");
    }
    std::wstring folder(buffer, length);
    // A drive's root keeps its separator: "C:" alone would name the drive's current folder.
    if (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) {
        // GetTempPathW ends its result with a separator: "C:\Temp\" becomes "C:\Temp", while "C:\"
        // has only 3 characters and stays whole.
        folder.pop_back();
    }
    return narrow(folder);
}

std::string Win32Paths::desktopFolder() const {
    wchar_t* found = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &found);
    // Copied before the shell's buffer is freed; the buffer must be freed whether or not the call
    // succeeded.
    const std::wstring folder = SUCCEEDED(result) ? std::wstring(found) : std::wstring();
    CoTaskMemFree(found);
    if (FAILED(result)) {
        throw std::runtime_error("Impossible de trouver le Bureau de l'utilisateur (code " +
                                 std::to_string(static_cast<unsigned long>(result)) + ")");
    }
    return narrow(folder);
}

void Win32Paths::writeFileAtomically(const fs::path& hostFile, const std::string& content) const {
    replaceFileAtomically(hostFile, content);
}

// Protects the file at three moments: an existing one before the swap, the temporary one from its
// creation, and the final one afterwards.
void Win32Paths::writeProtectedFileAtomically(const fs::path& hostFile,
                                              const std::string& content) const {
    const std::string dacl(platform::security::AdministratorsOnlyFileDacl);
    // ReplaceFileW gives the new content the replaced file's DACL: the file
    // is closed to others first, so that its new content never is readable.
    if (exists(hostFile.c_str())) {
        protectFile(hostFile);
    }
    // The DACL passed here matters most for a new file, which is simply moved into place and keeps
    // what the temporary file had.
    replaceFileAtomically(hostFile, content, dacl);
    // Applied again under the final name, whichever way the content got there. If this throws, the
    // new content has already been written.
    protectFile(hostFile);
}

void Win32Paths::protectFile(const fs::path& hostFile) const {
    const unsigned long error =
        setProtectedDacl(hostFile, platform::security::AdministratorsOnlyFileDacl);
    if (error != 0) {
        throw std::runtime_error("Impossible de protéger le fichier " + narrow(hostFile.wstring()) +
                                 " (code " + std::to_string(error) + ")" + adviceFor(error));
    }
}

std::string Win32Paths::readFile(const fs::path& hostFile) const {
    // Sharing everything lets the file be opened while another process has it open for writing,
    // and does not stop others from renaming or deleting it during the read.
    FileHandle handle(CreateFileW(hostFile.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid()) {
        const DWORD error = GetLastError();
        throw std::runtime_error("Impossible de lire le fichier " + narrow(hostFile.wstring()) +
                                 " (code " + std::to_string(error) + ")" + adviceFor(error));
    }
    std::string content;
    std::unique_ptr<char[]> buffer(new char[64 * 1024]);
    for (;;) {
        DWORD count = 0;
        if (!ReadFile(handle.get(), buffer.get(), 64 * 1024, &count, nullptr)) {
            const DWORD error = GetLastError();
            throw std::runtime_error("Impossible de lire le fichier " + narrow(hostFile.wstring()) +
                                     " (code " + std::to_string(error) + ")");
        }
        // A successful read of 0 bytes marks the end: a file of 150 KiB comes as 64, 64 and 22
        // KiB, then 0. An empty file gives an empty string.
        if (count == 0) {
            break;
        }
        content.append(buffer.get(), count);
    }
    return content;
}

void Win32Paths::createDirectories(const fs::path& hostFolder) const {
    const DWORD attributes = GetFileAttributesW(hostFolder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return;
    }
    // A root is its own parent, so without the comparison the recursion would not end on a drive
    // that is missing.
    if (hostFolder.has_parent_path() && hostFolder.parent_path() != hostFolder) {
        createDirectories(hostFolder.parent_path());
    }
    if (CreateDirectoryW(hostFolder.c_str(), nullptr)) {
        return;
    }
    const DWORD error = GetLastError();
    // Another process may create the folder between the check and the call. A path with a trailing
    // separator also ends here, as its parent step has just created the same folder.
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
    // FlushFileBuffers needs a handle with write access, so a file that may only be read fails
    // here and throws.
    if (!handle.valid() || !FlushFileBuffers(handle.get())) {
        const DWORD error = GetLastError();
        throw std::runtime_error("Impossible d'écrire sur le disque le fichier " +
                                 narrow(hostFile.wstring()) + " (code " + std::to_string(error) +
                                 ")" + adviceFor(error));
    }
}

} // namespace win32

namespace win32 {
namespace {

std::runtime_error failure(const std::string& what, const fs::path& path, DWORD error) {
    return std::runtime_error(what + narrow(path.wstring()) + " (code " + std::to_string(error) +
                              ")" + adviceFor(error));
}

// Deletes depth first, because RemoveDirectoryW accepts only an empty folder. A failure throws and
// stops the walk, and what was deleted before it stays deleted.
void removeEntry(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        // Something already gone counts as removed, so removing twice is no error.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return;
        }
        throw failure("Impossible de supprimer ", path, error);
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        // Windows refuses to delete a read-only file. The result is not checked, since a failure
        // here shows up in the deletion below.
        SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    const bool isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A junction or a folder link goes alone: what it points to stays.
    if (isFolder && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        WIN32_FIND_DATAW found;
        const HANDLE search = FindFirstFileExW((path / L"*").c_str(), FindExInfoBasic, &found,
                                               FindExSearchNameMatch, nullptr, 0);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                // Each folder lists itself and its parent; following those entries would recurse
                // without end or leave the tree.
                if (name != L"." && name != L"..") {
                    removeEntry(path / name);
                }
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
    }
    // If the folder could not be listed, its content is still there and RemoveDirectoryW reports
    // the failure.
    if (!(isFolder ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str()))) {
        throw failure("Impossible de supprimer ", path, GetLastError());
    }
}

} // namespace

void Win32Paths::rename(const fs::path& from, const fs::path& to) const {
    // No flag allows replacing or copying, so the call fails when the target exists or when a file
    // would have to move to another volume. It returns only once the move has reached the disk.
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
        throw failure("Impossible de renommer ", from, GetLastError());
    }
}

void Win32Paths::removeAll(const fs::path& hostPath) const {
    removeEntry(hostPath);
}

void Win32Paths::copyFile(const fs::path& from, const fs::path& to) const {
    // FALSE allows an existing target to be overwritten, unlike rename. The error names the
    // target, not the source.
    if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) {
        throw failure("Impossible de copier vers ", to, GetLastError());
    }
}

} // namespace win32
