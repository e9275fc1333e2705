#pragma once

#include "../trusted_tool.h"

#include <optional>
#include <string>
#include <vector>

// Where the manager finds the programs it starts, and how it reads what they
// print. Windows would look for a bare name in the manager's own folder and in
// the current folder before the system's: the system's tools are therefore
// started by their full path, and sqlcmd is taken from SQL Server's tools
// folder or from a PATH folder that a standard user may not change.
namespace win32 {

// <system folder>\<name>.exe, the system folder as Windows reports it
// (GetSystemDirectoryW), not as an environment variable claims it.
std::wstring systemToolPath(const std::wstring& name);
// Windows PowerShell's own folder under the system folder.
std::wstring windowsPowerShellPath();
// The tools folders that SQL Server's setups recorded under
// HKLM\SOFTWARE\Microsoft\Microsoft SQL Server\<version>\Tools\ClientSetup
// (ODBCToolsPath for the command-line utilities, Path for a server's
// tools), newest version first.
std::vector<std::string> sqlServerToolsFolders();
// sqlcmd.exe from one of those folders, else from a PATH folder that a
// standard user may not change (platform::findTrustedTool).
platform::TrustedTool findSqlcmd();
// Bytes that a console tool wrote into a pipe, in the console's output code
// page; the manager has no console of its own, and its children's consoles use
// the OEM code page.
std::wstring decodeConsoleOutput(const std::string& bytes);

} // namespace win32
