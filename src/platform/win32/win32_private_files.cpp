#include "../private_files.h"
#include "../private_folder_name.h"
#include "../security_descriptor.h"
#include "win32_security.h"
#include "win32_text.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

namespace platform {
namespace {

std::runtime_error failure(const std::string& what, const std::string& path, DWORD error) {
    return std::runtime_error(what + " " + path + " (code " + std::to_string(error) + ")");
}

// Lets unique_ptr release memory that the security functions allocate with LocalAlloc, which
// delete must not touch.
struct LocalFreer {
    void operator()(void* memory) const { LocalFree(memory); }
};

// "D:P(A;OICI;FA;;;<user>)": full control for the current user alone, on the
// folder and everything created in it, nothing inherited from the parent.
std::wstring ownerOnlyDescriptor() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        throw failure("Impossible de lire l'identité de", "l'utilisateur", GetLastError());
    }
    DWORD size = 0;
    // This first call is expected to fail; it only reports how many bytes the user record needs.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::unique_ptr<char[]> buffer(new char[size]);
    const bool read = GetTokenInformation(token, TokenUser, buffer.get(), size, &size);
    // Saved before CloseHandle, which may change the last error.
    const DWORD error = GetLastError();
    CloseHandle(token);
    LPWSTR sidText = nullptr;
    // The conversion runs only after a successful read, so the error reported below belongs to
    // whichever call failed.
    if (!read ||
        !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, &sidText)) {
        throw failure("Impossible de lire l'identité de", "l'utilisateur",
                      read ? GetLastError() : error);
    }
    const std::unique_ptr<void, LocalFreer> sidOwner(sidText);
    return L"D:P(A;OICI;FA;;;" + std::wstring(sidText) + L")";
}

} // namespace

std::string createPrivateFolder(const std::string& parentWindowsPath) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(win32::wide(parentWindowsPath)),
                                        ignored);
    // Elevated, the user's own SID would also open the folder to the same
    // user's non-elevated processes.
    const std::wstring dacl = win32::processIsElevated()
                                  ? win32::wide(security::AdministratorsOnlyFolderDacl)
                                  : ownerOnlyDescriptor();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(dacl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
        throw failure("Impossible de protéger le dossier de travail dans", parentWindowsPath,
                      GetLastError());
    }
    const std::unique_ptr<void, LocalFreer> descriptorOwner(descriptor);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string folder = parentWindowsPath + "\\" + randomPrivateFolderName();
        // Fails on any existing name, a planted link or junction included.
        if (CreateDirectoryW(win32::wide(folder).c_str(), &attributes)) {
            return folder;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            throw failure("Impossible de créer le dossier", folder, GetLastError());
        }
    }
    throw std::runtime_error("Impossible de créer un dossier de travail dans " + parentWindowsPath);
}

// Being noexcept, it suits cleanup paths: the error code absorbs file system errors and the catch
// absorbs exceptions, such as one from the path conversion. A tree that cannot be removed entirely
// is left without notice.
void removeFolderTree(const std::string& windowsPath) noexcept {
    try {
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(win32::wide(windowsPath)), ignored);
    } catch (...) {
    }
}

// CREATE_NEW refuses a name already in use, and FILE_SHARE_READ lets others read but not write or
// delete while the handle is open. The handle's initialiser reads path_, so path_ must be declared
// before handle_.
ExclusiveFile::ExclusiveFile(std::string windowsPath)
    : path_(std::move(windowsPath)),
      handle_(reinterpret_cast<std::intptr_t>(
          CreateFileW(win32::wide(path_).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr))) {
    // Throwing from the constructor means the destructor will not run, which is right since there
    // is no handle to close.
    if (reinterpret_cast<HANDLE>(handle_) == INVALID_HANDLE_VALUE) {
        throw failure("Impossible de créer le fichier", path_, GetLastError());
    }
}

ExclusiveFile::~ExclusiveFile() {
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

void ExclusiveFile::write(const char* data, std::size_t size) {
    while (size > 0) {
        // Both offsets at 0xFFFFFFFF: at the end of the file, wherever a read left off.
        OVERLAPPED atEnd{};
        atEnd.Offset = 0xFFFFFFFF;
        atEnd.OffsetHigh = 0xFFFFFFFF;
        // At most 1 MiB per call; the loop goes on until the whole range is written, so callers
        // need not split their data.
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20));
        DWORD written = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(handle_), data, piece, &written, &atEnd) ||
            written == 0) {
            throw failure("Impossible d'écrire", path_, GetLastError());
        }
        data += written;
        size -= written;
    }
}

// May return fewer bytes than asked, at most 1 MiB per call, so callers must loop. Zero marks the
// end of the file.
std::size_t ExclusiveFile::readAt(std::uint64_t offset, char* data, std::size_t size) const {
    OVERLAPPED at{};
    // The 64-bit offset is split into two halves: 0x100000010 gives Offset 0x10 and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD count = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), data,
                  static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20)), &count, &at)) {
        // With an explicit offset, reading at or past the end is reported as an error, which is
        // turned into an ordinary count of zero.
        if (GetLastError() == ERROR_HANDLE_EOF) {
            return 0;
        }
        throw failure("Impossible de lire", path_, GetLastError());
    }
    return count;
}

std::uint64_t ExclusiveFile::size() const {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(reinterpret_cast<HANDLE>(handle_), &size)) {
        throw failure("Impossible de lire", path_, GetLastError());
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

void ExclusiveFile::flush() {
    if (!FlushFileBuffers(reinterpret_cast<HANDLE>(handle_))) {
        throw failure("Impossible d'écrire", path_, GetLastError());
    }
}

void ExclusiveFile::keepReadOnly() {
    // A handle that denies writers cannot open while ours writes: first a
    // reading handle beside it, then, once ours is closed, one that denies
    // writers again. That last open fails if anyone opened the file for
    // writing in between; the caller checks the content through it.
    const HANDLE writer = reinterpret_cast<HANDLE>(handle_);
    // Sharing for writing is required here because the writer is still open. If this fails,
    // handle_ still holds the writer.
    const HANDLE reader = ReOpenFile(writer, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0);
    if (reader == INVALID_HANDLE_VALUE) {
        throw failure("Impossible de rouvrir", path_, GetLastError());
    }
    CloseHandle(writer);
    // Reopening from a handle rather than the path keeps to the same file, even if the name now
    // leads elsewhere.
    const HANDLE locked = ReOpenFile(reader, GENERIC_READ, FILE_SHARE_READ, 0);
    const DWORD error = GetLastError();
    // Stored before the check, so that if the throw below happens the destructor closes the reader
    // and not the writer already closed.
    handle_ = reinterpret_cast<std::intptr_t>(reader);
    if (locked == INVALID_HANDLE_VALUE) {
        throw failure("Impossible de rouvrir", path_, error);
    }
    CloseHandle(reader);
    handle_ = reinterpret_cast<std::intptr_t>(locked);
}

} // namespace platform
