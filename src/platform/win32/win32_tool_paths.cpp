/*
 * Builds the full paths of the programs to start and turns their output bytes into UTF-16. The
 * helpers wrap Win32 calls that report sizes, and each wrapper sizes its string by the returned
 * length.
 */
#include "win32_tool_paths.h"

#include "../search_path.h"

#include <windows.h>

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

std::optional<std::wstring> findOnPath(const std::wstring& fileName) {
    return platform::findOnSearchPath(environmentVariable(L"PATH"), fileName, isFile);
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
