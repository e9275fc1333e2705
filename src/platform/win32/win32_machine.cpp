/*
 * Answers questions about the running process and the Windows it runs on, and can end the process
 * or open Explorer on a file. Text is fetched as UTF-16 into buffers that grow or are sized by a
 * first call, then leaves through narrow. Absent data and failed calls are kept apart where it
 * matters: a missing variable or version resource gives nullopt, while an unreadable one of the
 * latter throws. The registry helpers are milder and fall back to an empty text or 0.
 */
#include "win32_machine.h"

#include "win32_text.h"

#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <shellapi.h>
#include <stdexcept>
#include <vector>

namespace win32 {
namespace {

// Laid over the bytes of the version resource's translation table, so the order and width of the
// two fields must stay as they are.
struct Translation {
    WORD language;
    WORD codePage;
};

std::runtime_error versionError(DWORD error) {
    return std::runtime_error("Impossible de lire la ressource de version de l'exécutable (code " +
                              std::to_string(error) + ")");
}

// Retries with a doubled buffer, 260 then 520 then 1040 characters, because GetModuleFileNameW
// cuts a long path without telling the size it needs.
std::wstring modulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            throw std::runtime_error("Impossible de trouver le chemin de l'exécutable (code " +
                                     std::to_string(GetLastError()) + ")");
        }
        // A full buffer means the path was cut.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

const wchar_t* const currentVersionKey = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// A text value of the current version's key; empty when it has none.
std::string currentVersionText(const wchar_t* name) {
    DWORD size = 0;
    // The first call has no buffer and only asks for the size, in bytes and with the terminating
    // NUL.
    if (RegGetValueW(HKEY_LOCAL_MACHINE, currentVersionKey, name, RRF_RT_REG_SZ, nullptr, nullptr,
                     &size) != ERROR_SUCCESS ||
        size == 0) {
        return {};
    }
    // Bytes become characters here: "24H2" is reported as 10 bytes, which makes 5 characters, and
    // the trim below leaves 4.
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_LOCAL_MACHINE, currentVersionKey, name, RRF_RT_REG_SZ, nullptr,
                     value.data(), &size) != ERROR_SUCCESS) {
        return {};
    }
    // Without this cut the terminating NUL would stay inside the string as a character.
    value.resize(wcsnlen(value.c_str(), value.size()));
    return narrow(value);
}

// Gives 0 when the value is missing or is not a DWORD, so a caller cannot tell that from a stored
// 0.
DWORD currentVersionNumber(const wchar_t* name) {
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, currentVersionKey, name, RRF_RT_REG_DWORD, nullptr, &value,
                     &size) != ERROR_SUCCESS) {
        return 0;
    }
    return value;
}

} // namespace

std::optional<std::string> Win32Machine::environmentVariable(const std::string& name) const {
    const std::wstring wideName = wide(name);
    std::wstring value(256, L'\0');
    for (;;) {
        // A variable that is set but empty also returns length 0. Clearing the code first keeps an
        // old ERROR_ENVVAR_NOT_FOUND from making it look unset.
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(),
                                                     static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
                return std::nullopt;
            }
            return std::string();
        }
        // Too small a buffer gives the size needed, terminating NUL included.
        if (length < value.size()) {
            value.resize(length);
            return narrow(value);
        }
        // A value of 256 characters does not fit the first buffer: the call returns 257, and the
        // next pass gets 256, which is below 257 and ends the loop. Looping also covers a value
        // that grows between two calls.
        value.resize(length);
    }
}

std::string Win32Machine::executablePath() const {
    return narrow(modulePath());
}

// Reads the version block of the executable's own file, then tries each language and code page
// pair it lists until one has a ProductVersion text. An executable without such a resource, table
// or text gives nullopt; a failure to read the block throws.
std::optional<std::string> Win32Machine::productVersion() const {
    const std::wstring path = modulePath();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) {
        const DWORD error = GetLastError();
        if (error == ERROR_RESOURCE_DATA_NOT_FOUND || error == ERROR_RESOURCE_TYPE_NOT_FOUND) {
            return std::nullopt;
        }
        throw versionError(error);
    }
    // The pointers VerQueryValueW gives lie inside this buffer, so it must outlive the text's
    // conversion.
    std::vector<BYTE> data(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data())) {
        throw versionError(GetLastError());
    }
    void* table = nullptr;
    UINT tableSize = 0;
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &table, &tableSize)) {
        return std::nullopt;
    }
    const auto* translations = static_cast<const Translation*>(table);
    // The table's size is in bytes: 8 bytes hold two pairs.
    for (UINT i = 0; i < tableSize / sizeof(Translation); ++i) {
        wchar_t query[64];
        // The key is both numbers as four hex digits each: language 0x0409 with code page 1200
        // gives "040904b0".
        std::swprintf(query, 64, L"\\StringFileInfo\\%04x%04x\\ProductVersion",
                      translations[i].language, translations[i].codePage);
        void* value = nullptr;
        UINT length = 0;
        if (VerQueryValueW(data.data(), query, &value, &length) && length > 0) {
            // The length counts the terminating NUL.
            return narrow(static_cast<const wchar_t*>(value));
        }
    }
    return std::nullopt;
}

void Win32Machine::exitProcess(int exitCode) {
    ExitProcess(static_cast<UINT>(exitCode));
}

// RtlGetVersion, which a missing manifest entry does not make lie as
// GetVersionExW does, and the names of the current version's key.
platform::WindowsVersion Win32Machine::windowsVersion() const {
    using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    // Looked up at run time in ntdll.dll, which is loaded in every Windows process.
    const auto getVersion = reinterpret_cast<GetVersion>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    OSVERSIONINFOW info{};
    // The structure's size has to be set before the call, which uses it to recognise the
    // structure's version.
    info.dwOSVersionInfoSize = sizeof info;
    if (!getVersion || getVersion(&info) != 0) {
        throw std::runtime_error("Impossible de lire la version de Windows");
    }
    platform::WindowsVersion version;
    version.major = info.dwMajorVersion;
    version.minor = info.dwMinorVersion;
    version.build = info.dwBuildNumber;
    // The update revision is not part of OSVERSIONINFOW, so it comes from the registry and is 0
    // when absent.
    version.revision = currentVersionNumber(L"UBR");
    version.productName = currentVersionText(L"ProductName");
    version.displayVersion = currentVersionText(L"DisplayVersion");
    // Windows 11 still calls itself Windows 10 in that key; its builds start at 22000.
    if (version.build >= 22000 && version.productName.rfind("Windows 10", 0) == 0) {
        // Replaces the two characters after "Windows ": "Windows 10 Pro" becomes "Windows 11 Pro".
        // The prefix test above keeps other names unchanged.
        version.productName.replace(8, 2, "11");
    }
    return version;
}

// Explorer from the Windows folder as Windows reports it, never found by name.
void Win32Machine::showInFolder(const std::string& windowsPath) {
    wchar_t folder[MAX_PATH + 1];
    // A result above MAX_PATH would be the size needed, not a length written, so the buffer must
    // not be read then.
    const UINT length = GetWindowsDirectoryW(folder, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH) {
        throw std::runtime_error("Impossible de trouver le dossier de Windows (code " +
                                 std::to_string(GetLastError()) + ")");
    }
    const std::wstring explorer = std::wstring(folder, length) + L"\\explorer.exe";
    // The quotes keep a path with spaces or commas together as one argument.
    const std::wstring parameters = L"/select,\"" + wide(windowsPath) + L"\"";
    const auto result = reinterpret_cast<std::intptr_t>(ShellExecuteW(
        nullptr, L"open", explorer.c_str(), parameters.c_str(), nullptr, SW_SHOWNORMAL));
    // Above 32 is success; below, the documented error codes.
    if (result <= 32) {
        throw std::runtime_error("Impossible d'ouvrir le dossier (code " + std::to_string(result) +
                                 ")");
    }
}

} // namespace win32
