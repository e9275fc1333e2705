#pragma once

#include <optional>
#include <string>

// Where the manager finds the programs it starts, and how it reads what they
// print. Windows would look for a bare name in the manager's own folder and in
// the current folder before the system's: the system's tools are therefore
// started by their full path, and sqlcmd is looked for on the PATH only.
namespace win32 {

// <system folder>\<name>.exe, the system folder as Windows reports it
// (GetSystemDirectoryW), not as an environment variable claims it.
std::wstring systemToolPath(const std::wstring& name);
// Windows PowerShell's own folder under the system folder.
std::wstring windowsPowerShellPath();
// The first <fileName> in an absolute folder of the PATH.
std::optional<std::wstring> findOnPath(const std::wstring& fileName);
// Bytes that a console tool wrote into a pipe, in the console's output code
// page; the manager has no console of its own, and its children's consoles use
// the OEM code page.
std::wstring decodeConsoleOutput(const std::string& bytes);

} // namespace win32
