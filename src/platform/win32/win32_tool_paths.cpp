#include "win32_tool_paths.h"

#include "../search_path.h"
#include "win32_security.h"
#include "win32_text.h"

#include <windows.h>
#include <algorithm>
#include <cwctype>

namespace win32 {
namespace {

std::wstring systemFolder() {
    std::wstring folder(MAX_PATH, L'\0');
    UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    // On success the length excludes the terminating null; a result above the buffer size is the
    // size needed, null included, hence the second call.
    if (length > folder.size()) {
        folder.resize(length);
        length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    }
    folder.resize(length);
    return folder;
}

std::wstring environmentVariable(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) {
        return {};
    }
    std::wstring value(size, L'\0');
    // The first call counts the null, the second does not: a value of 4 characters gives 5, then
    // 4, which trims the string.
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

bool isFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

std::wstring systemToolPath(const std::wstring& name) {
    return systemFolder() + L"\\" + name + L".exe";
}

std::wstring windowsPowerShellPath() {
    return systemFolder() + L"\\WindowsPowerShell\\v1.0\\powershell.exe";
}

namespace {

class RegistryKey {
public:
    RegistryKey(HKEY parent, const std::wstring& name) {
        if (RegOpenKeyExW(parent, name.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key_) !=
            ERROR_SUCCESS) {
            key_ = nullptr;
        }
    }
    ~RegistryKey() {
        if (key_) {
            RegCloseKey(key_);
        }
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

std::optional<std::wstring> textValue(HKEY key, const std::wstring& subkey, const wchar_t* name) {
    DWORD size = 0;
    // An expandable text is expanded and then counts as a plain one.
    const DWORD flags = RRF_RT_REG_SZ;
    if (RegGetValueW(key, subkey.c_str(), name, flags, nullptr, nullptr, &size) != ERROR_SUCCESS ||
        size < sizeof(wchar_t)) {
        return std::nullopt;
    }
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(key, subkey.c_str(), name, flags, nullptr, value.data(), &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    value.resize(std::wcslen(value.c_str()));
    return value;
}

} // namespace

std::vector<std::string> sqlServerToolsFolders() {
    const RegistryKey sqlServer(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Microsoft SQL Server");
    std::vector<std::wstring> versions;
    if (sqlServer.get()) {
        wchar_t name[256];
        for (DWORD index = 0;; ++index) {
            DWORD length = 256;
            if (RegEnumKeyExW(sqlServer.get(), index, name, &length, nullptr, nullptr, nullptr,
                              nullptr) != ERROR_SUCCESS) {
                break;
            }
            const std::wstring version(name, length);
            if (!version.empty() && std::all_of(version.begin(), version.end(), iswdigit)) {
                versions.push_back(version);
            }
        }
    }
    std::sort(versions.begin(), versions.end(), [](const std::wstring& a, const std::wstring& b) {
        return std::stoi(a) > std::stoi(b);
    });
    std::vector<std::string> folders;
    for (const std::wstring& version : versions) {
        for (const wchar_t* value : {L"ODBCToolsPath", L"Path"}) {
            if (const auto folder =
                    textValue(sqlServer.get(), version + L"\\Tools\\ClientSetup", value)) {
                folders.push_back(narrow(*folder));
            }
        }
    }
    return folders;
}

platform::TrustedTool findSqlcmd() {
    std::vector<std::string> searched;
    for (const std::wstring& folder : platform::searchPathFolders(environmentVariable(L"PATH"))) {
        searched.push_back(narrow(folder));
    }
    return platform::findTrustedTool(
        "sqlcmd.exe", sqlServerToolsFolders(), searched,
        [](const std::string& path) { return isFile(wide(path)); },
        [](const std::string& path) { return ownerAndDacl(std::filesystem::path(wide(path))); });
}

std::wstring decodeConsoleOutput(const std::string& bytes) {
    // MultiByteToWideChar treats a length of 0 as an error.
    if (bytes.empty()) {
        return {};
    }
    UINT codePage = GetConsoleOutputCP();
    // Zero means that this process has no console to ask.
    if (codePage == 0) {
        codePage = GetOEMCP();
    }
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), size, text.data(), length);
    return text;
}

} // namespace win32
