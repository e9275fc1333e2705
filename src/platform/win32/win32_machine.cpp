#include "win32_machine.h"

#include "win32_text.h"

#include <windows.h>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace win32 {
namespace {

struct Translation {
    WORD language;
    WORD codePage;
};

std::runtime_error versionError(DWORD error) {
    return std::runtime_error("Impossible de lire la ressource de version de l'exécutable (code " +
                              std::to_string(error) + ")");
}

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

} // namespace

std::optional<std::string> Win32Machine::environmentVariable(const std::string& name) const {
    const std::wstring wideName = wide(name);
    std::wstring value(256, L'\0');
    for (;;) {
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
        value.resize(length);
    }
}

std::string Win32Machine::executablePath() const {
    return narrow(modulePath());
}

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
    for (UINT i = 0; i < tableSize / sizeof(Translation); ++i) {
        wchar_t query[64];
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

} // namespace win32
