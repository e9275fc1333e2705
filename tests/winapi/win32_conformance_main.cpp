/*
 * Runs the shared suite against the Win32 backends, then three checks of its own: atomic
 * replacement, the choice of tool paths and the refusal of an unsigned program. The helpers in the
 * unnamed namespace answer the Subject's questions with direct Windows security and file calls, so
 * the suite can compare the implementation with what the system itself reports. wmain fills the
 * Subject, swaps in a store in a temporary folder, installs the backends and only then runs
 * anything. The checks return 0 or 1, and their results are combined into the exit code.
 */
#include "conformance_suite.h"
#include "platform/code_signature.h"
#include "platform/platform.h"
#include "platform/private_files.h"
#include "platform/win32/win32_backends.h"
#include "platform/win32/win32_paths.h"
#include "platform/win32/win32_secure_store.h"
#include "platform/win32/win32_security.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/win32_tool_paths.h"

#include <windows.h>
#include <cstdint>
#include <iostream>
#include <memory>
// sddl.h needs windows.h first.
#include <sddl.h>

namespace fs = std::filesystem;

namespace {

// Wine's ntdll exports its version; Windows' does not.
const char* wineVersion() {
    using Getter = const char*(CDECL*)();
    // GetModuleHandleW adds no reference to the module, so there is nothing to free; ntdll is
    // loaded in every Windows process.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // The step through void* avoids the compiler warning about casting between unrelated function
    // pointer types.
    const auto getter = reinterpret_cast<Getter>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")));
    return getter ? getter() : nullptr;
}

// The SDDL conversion functions allocate their results with LocalAlloc, so those must be released
// with LocalFree, not with delete or free.
struct LocalFreeDeleter {
    void operator()(void* memory) const { LocalFree(memory); }
};

// Converts UTF-16 to UTF-8 in two calls, the first only measuring. The length is passed
// explicitly, so no terminator is counted: a lone U+00E9 is one wchar_t and gives two bytes. Empty
// text gives size 0 and an empty result.
std::string narrowText(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string result(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), result.data(), size, nullptr,
                        nullptr);
    return result;
}

// Returns the DACL as SDDL text. Failures come back as text in parentheses with the error code
// instead of an exception; real DACL text starts with "D:", so the two cannot be confused.
std::string fileDacl(const fs::path& file) {
    DWORD needed = 0;
    GetFileSecurityW(file.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    // If the measuring call fails for another reason than the size, needed stays 0. One byte is
    // then allocated, and the second call fails and supplies the error to report.
    std::unique_ptr<std::uint8_t[]> descriptor(new std::uint8_t[needed ? needed : 1]);
    if (!GetFileSecurityW(file.c_str(), DACL_SECURITY_INFORMATION, descriptor.get(), needed,
                          &needed)) {
        return "(unreadable: " + std::to_string(GetLastError()) + ")";
    }
    wchar_t* text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor.get(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
        return "(unconvertible: " + std::to_string(GetLastError()) + ")";
    }
    // Takes ownership of the converted text; the returned string is built before this is
    // destroyed.
    const std::unique_ptr<wchar_t, LocalFreeDeleter> owned(text);
    return narrowText(text);
}

// The process's own token, or the form UAC gives the same user's
// non-elevated processes: Administrators for denial only. An impersonation
// token, as AccessCheck and a thread's impersonation take it; null when it
// cannot be made.
class ImpersonationToken {
public:
    // Opens the process token, derives a restricted one if asked, and duplicates the result as an
    // impersonation token. Any failure leaves token_ null, so callers must test get() before using
    // it. TOKEN_DUPLICATE is needed both for restricting and for duplicating.
    explicit ImpersonationToken(bool nonElevated) {
        HANDLE process = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &process)) {
            return;
        }
        BYTE administrators[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof administrators;
        HANDLE source = process;
        HANDLE restricted = nullptr;
        if (nonElevated) {
            // denyOnly points at the buffer, which is still unfilled here. The || below makes
            // CreateWellKnownSid fill it before CreateRestrictedToken reads it, so the two calls
            // must keep their order.
            SID_AND_ATTRIBUTES denyOnly{administrators, 0};
            if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) ||
                !CreateRestrictedToken(process, 0, 1, &denyOnly, 0, nullptr, 0, nullptr,
                                       &restricted)) {
                CloseHandle(process);
                return;
            }
            source = restricted;
        }
        // The duplicate is an object of its own, so the source handles can be closed right after
        // it.
        if (!DuplicateToken(source, SecurityImpersonation, &token_)) {
            token_ = nullptr;
        }
        if (restricted) {
            CloseHandle(restricted);
        }
        CloseHandle(process);
    }
    ~ImpersonationToken() {
        if (token_) {
            CloseHandle(token_);
        }
    }
    // A copy would hold the same handle, and both destructors would close it.
    ImpersonationToken(const ImpersonationToken&) = delete;
    ImpersonationToken& operator=(const ImpersonationToken&) = delete;

    HANDLE get() const { return token_; }

private:
    HANDLE token_ = nullptr;
};

// Asks Windows whether the token gets all the requested rights from the descriptor. When the token
// or the check itself fails, the error is printed and the answer is true, so a case that expects a
// refusal does not pass merely because nothing was checked.
bool accessCheckOf(PSECURITY_DESCRIPTOR descriptor, std::uint32_t rights, bool nonElevated) {
    const ImpersonationToken token(nonElevated);
    if (!token.get()) {
        std::cout << "    the token cannot be made (error " << GetLastError() << ")\n";
        return true;
    }
    // This maps generic rights found in the descriptor's entries. The requested rights must
    // already be free of generic bits: FILE_GENERIC_WRITE is accepted, GENERIC_WRITE is not.
    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                            FILE_ALL_ACCESS};
    PRIVILEGE_SET privileges{};
    DWORD privilegesSize = sizeof privileges;
    DWORD granted = 0;
    BOOL status = FALSE;
    if (!AccessCheck(descriptor, token.get(), rights, &mapping, &privileges, &privilegesSize,
                     &granted, &status)) {
        std::cout << "    AccessCheck failed (error " << GetLastError() << ")\n";
        return true;
    }
    // AccessCheck's return value only tells whether the check ran; the verdict is in status.
    return status != FALSE;
}

bool nonElevatedGranted(const fs::path& path, std::uint32_t rights) {
    // AccessCheck rejects a descriptor without owner and group, so reading the DACL alone would
    // not do.
    const SECURITY_INFORMATION parts =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD needed = 0;
    GetFileSecurityW(path.c_str(), parts, nullptr, 0, &needed);
    std::unique_ptr<std::uint8_t[]> descriptor(new std::uint8_t[needed ? needed : 1]);
    if (!GetFileSecurityW(path.c_str(), parts, descriptor.get(), needed, &needed)) {
        std::cout << "    the descriptor cannot be read (error " << GetLastError() << ")\n";
        return true;
    }
    return accessCheckOf(descriptor.get(), rights, true);
}

// Checks a descriptor given as text, with no file involved. The text must name an owner and a
// group, as in "O:BAG:BAD:...", for the same AccessCheck rule. Widening character by character is
// enough because SDDL written with aliases and SIDs is ASCII.
bool accessCheck(const std::string& sddl, std::uint32_t rights, bool nonElevated) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            std::wstring(sddl.begin(), sddl.end()).c_str(), SDDL_REVISION_1, &descriptor,
            nullptr)) {
        std::cout << "    " << sddl << " cannot be converted (error " << GetLastError() << ")\n";
        return true;
    }
    const std::unique_ptr<void, LocalFreeDeleter> owned(descriptor);
    return accessCheckOf(descriptor, rights, nonElevated);
}

// Puts the restricted token on the current thread and really tries to create the file. CREATE_NEW
// also fails when the file exists, so the path must be free, or false says nothing about rights. A
// file that was created is deleted again.
bool nonElevatedCreates(const fs::path& file) {
    const ImpersonationToken token(true);
    if (!token.get() || !SetThreadToken(nullptr, token.get())) {
        std::cout << "    cannot act as the non-elevated token (error " << GetLastError() << ")\n";
        return true;
    }
    const HANDLE created = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    // Ends the impersonation before the outcome is handled, so the deletion below runs with the
    // process's own rights and no later call stays restricted.
    RevertToSelf();
    if (created == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(created);
    DeleteFileW(file.c_str());
    return true;
}

// Replaces the DACL and leaves owner and group alone. The protected flag keeps inheritable entries
// of the parent folder from being added to the given ones. SDDL that cannot be converted returns
// false before the file is touched.
bool setFileDacl(const fs::path& file, const std::string& sddl) {
    const std::wstring wide(sddl.begin(), sddl.end());
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(wide.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
        return false;
    }
    const std::unique_ptr<void, LocalFreeDeleter> owned(descriptor);
    return SetFileSecurityW(
        file.c_str(), DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, descriptor);
}

// Reads the whole file as bytes. The open shares everything, so it gets along with other handles
// that allow reading. Any failure to open gives "<absent>", which keeps a missing file distinct
// from an empty one.
std::string contentOf(const fs::path& file) {
    std::string content;
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return "<absent>";
    }
    char buffer[256];
    DWORD count = 0;
    // A successful read of 0 bytes marks the end: 600 bytes arrive as 256, 256 and 88, then 0.
    // Appending by count keeps null bytes, which matters when a program is read.
    while (ReadFile(handle, buffer, sizeof buffer, &count, nullptr) && count > 0) {
        content.append(buffer, count);
    }
    CloseHandle(handle);
    return content;
}

// Goes through the implementation's own atomic replacement, so a function set by
// setReplaceFileForTests takes effect in here.
void writeFile(const fs::path& file, const std::string& content) {
    win32::replaceFileAtomically(file, content);
}

// Counts direct entries only, subfolders included, without descending into them.
int filesIn(const fs::path& folder) {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) {
        ++count;
    }
    return count;
}

// ReplaceFileW as Windows runs it when it fails halfway: the original is
// already under the backup name, the replacement could not be moved.
unsigned long failWith(const wchar_t* replaced, const wchar_t* backup, unsigned long error) {
    // Only the original moves; the replacement stays where it was, so the code under test must
    // finish the job. An older file under the backup name is overwritten.
    MoveFileExW(replaced, backup, MOVEFILE_REPLACE_EXISTING);
    return error;
}
// The unnamed middle parameter is the replacement's path, which the simulated failure leaves
// alone.
unsigned long failWith1176(const wchar_t* replaced, const wchar_t*, const wchar_t* backup) {
    return failWith(replaced, backup, ERROR_UNABLE_TO_MOVE_REPLACEMENT);
}
unsigned long failWith1177(const wchar_t* replaced, const wchar_t*, const wchar_t* backup) {
    return failWith(replaced, backup, ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
}

// Prints the outcome and hands it back. Callers fold it in with &=, which does not short-circuit,
// so later checks still run and print after a failure.
bool expect(bool passed, const char* what) {
    std::cout << (passed ? "PASS   " : "FAIL!  ") << "atomic replace: " << what << '\n';
    return passed;
}

// A replace that fails after the original was moved away (1176, 1177, made
// on demand) ends with the new content in place; one that Windows refuses
// (the file held open without delete sharing, which Wine reproduces) keeps
// the old or the new content, never neither. No temporary file stays behind.
int checkReplaceNeverLosesTheFile(const fs::path& folder) {
    fs::create_directories(folder);
    const fs::path file = folder / L"appsettings.json";
    bool passed = true;
    struct Failure {
        win32::ReplaceFileFunction replace;
        const char* name;
    };
    for (const Failure& failure : {Failure{failWith1176, "1176"}, Failure{failWith1177, "1177"}}) {
        writeFile(file, "old");
        // Set only after "old" was written, so that the seed goes through the real replacement and
        // just the "new" write meets the failure.
        const win32::ReplaceFileFunction previous = win32::setReplaceFileForTests(failure.replace);
        bool raised = false;
        try {
            writeFile(file, "new");
        } catch (const std::exception&) {
            raised = true;
        }
        // Reached after an exception too, since it was caught above. The next round's seed write
        // needs the real function back.
        win32::setReplaceFileForTests(previous);
        passed &= expect(!raised && contentOf(file) == "new", failure.name);
        // A count of 1 means that neither the backup nor a temporary file was left.
        passed &= expect(filesIn(folder) == 1, "nothing left beside the file");
    }
    writeFile(file, "old");
    // FILE_SHARE_DELETE is left out on purpose: while this handle is open, Windows refuses to
    // rename or delete the file.
    const HANDLE holder =
        CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    // Both outcomes are allowed here, so an exception is printed and not counted as a failure.
    // What counts is the content read after the handle is closed.
    try {
        writeFile(file, "new");
    } catch (const std::exception& error) {
        std::cout << "atomic replace refused while the file is held: " << error.what() << '\n';
    }
    CloseHandle(holder);
    const std::string kept = contentOf(file);
    passed &= expect(kept == "old" || kept == "new", "held file keeps a whole content");
    passed &= expect(filesIn(folder) == 1, "nothing left beside the held file");
    // With an error code, a failed cleanup neither throws nor changes the result.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return passed ? 0 : 1;
}

bool expectTool(bool passed, const char* what) {
    std::cout << (passed ? "PASS   " : "FAIL!  ") << "tool paths: " << what << '\n';
    return passed;
}

// GetSystemDirectoryW returns the length without the terminator, which serves directly as the
// string's length.
std::wstring systemFolder() {
    wchar_t folder[MAX_PATH];
    return {folder, GetSystemDirectoryW(folder, MAX_PATH)};
}

// A folder of that name does not count, nor does a path whose attributes cannot be read.
bool isExistingFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The system's tools come from the folder Windows reports, whatever PATH
// says; sqlcmd comes from the tools folder SQL Server recorded, or from a
// PATH folder that a standard user may not change, never from the current
// folder, a relative PATH entry or the user's own folder; console output is
// read in the OEM page.
int checkToolPaths(const fs::path& folder, bool underWine) {
    bool passed = true;
    const std::wstring reg = win32::systemToolPath(L"reg");
    passed &= expectTool(reg == systemFolder() + L"\\reg.exe" && isExistingFile(reg),
                         "reg.exe in the system folder");
    passed &= expectTool(win32::windowsPowerShellPath() ==
                             systemFolder() + L"\\WindowsPowerShell\\v1.0\\powershell.exe",
                         "PowerShell in its own folder");

    const fs::path current = folder / L"current";
    const fs::path writable = folder / L"outils";
    const fs::path tools = folder / L"Microsoft SQL Server" / L"Tools";
    fs::create_directories(current);
    fs::create_directories(writable);
    fs::create_directories(tools);
    // The contents tell the copies apart: reading "real" from the chosen path proves that it is
    // the one in the tools folder.
    writeFile(current / L"sqlcmd.exe", "planted");
    writeFile(writable / L"sqlcmd.exe", "planted");
    writeFile(tools / L"sqlcmd.exe", "real");
    // As SQL Server's setup leaves its tools folder under Program Files.
    setFileDacl(tools, "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)");
    // The current folder and PATH belong to the whole process, so both are saved here and put back
    // once the last findSqlcmd call is done.
    wchar_t previousFolder[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previousFolder);
    SetCurrentDirectoryW(current.c_str());
    // The measuring call counts the terminator and the second call does not: for a PATH of 4
    // characters they return 5 and 4, and resize drops the extra one.
    const DWORD pathSize = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    std::wstring previousPath(pathSize, L'\0');
    previousPath.resize(GetEnvironmentVariableW(L"PATH", previousPath.data(), pathSize));

    // The entries that must be passed over come first: ".", an empty entry, a relative folder and
    // the user's own folder. A search that took the first match would return a planted copy. The
    // last entry is quoted, so quotes must be understood too.
    SetEnvironmentVariableW(
        L"PATH", (L".;;current;" + writable.wstring() + L";\"" + tools.wstring() + L"\"").c_str());
    const platform::TrustedTool chosen = win32::findSqlcmd();
    // Only a refusal under Wine is excused; a path that is found there still has to be the real
    // one.
    if (!chosen.path && underWine) {
        std::cout << "KNOWN WINE DIFFERENCE: tool paths: Windows reports the tools folder owned by "
                     "Administrators with the DACL given; under Wine every folder is owned by the "
                     "user and sqlcmd is refused: "
                  << chosen.refusal << '\n';
    } else {
        passed &= expectTool(chosen.path && contentOf(win32::wide(*chosen.path)) == "real",
                             "sqlcmd from the PATH folder that a standard user may not change");
    }
    // The tools folder is now left out, so nothing acceptable remains on PATH, and the refusal
    // must name the writable folder that was turned down.
    SetEnvironmentVariableW(L"PATH", (L".;current;" + writable.wstring()).c_str());
    const platform::TrustedTool refused = win32::findSqlcmd();
    passed &= expectTool(!refused.path && refused.refusal.find(win32::narrow(writable.wstring())) !=
                                              std::string::npos,
                         "no sqlcmd from the current folder nor from the user's own folder");
    std::cout << "tool paths: " << refused.refusal << '\n';

    // The folder SQL Server's setup recorded wins, whatever the PATH says.
    const std::wstring recorded = L"SOFTWARE\\Microsoft\\Microsoft SQL Server\\9999";
    // PATH still lacks the tools folder, so finding the real copy now shows that the registry
    // value was used. Writing under HKEY_LOCAL_MACHINE normally needs elevation; without it the
    // key cannot be created and the check fails. KEY_WOW64_64KEY selects the 64-bit view even in a
    // 32-bit process.
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, (recorded + L"\\Tools\\ClientSetup").c_str(), 0,
                        nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY, nullptr, &key,
                        nullptr) == ERROR_SUCCESS) {
        const std::wstring value = tools.wstring() + L"\\";
        // The size is in bytes and includes the terminator: 10 characters are stored as 22 bytes.
        RegSetValueExW(key, L"ODBCToolsPath", 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        const platform::TrustedTool fromRegistry = win32::findSqlcmd();
        passed &=
            expectTool(fromRegistry.path && contentOf(win32::wide(*fromRegistry.path)) == "real",
                       "sqlcmd from the tools folder SQL Server recorded");
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, recorded.c_str());
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, recorded.c_str(), KEY_WOW64_64KEY, 0);
    } else {
        passed &= expectTool(false, "the SQL Server key can be written");
    }

    // Must come before remove_all, because Windows does not delete a folder that is a process's
    // current one.
    SetEnvironmentVariableW(L"PATH", previousPath.c_str());
    SetCurrentDirectoryW(previousFolder);

    // Byte 0x82 is U+00E9 in both of these pages, so one expected text serves both. In other pages
    // it may stand for another character, hence the skip.
    const UINT oemPage = GetOEMCP();
    if (oemPage == 437 || oemPage == 850) {
        passed &= expectTool(win32::decodeConsoleOutput("Soci\x82t\x82") == L"Soci\u00e9t\u00e9",
                             "OEM console output decoded");
    } else {
        std::cout << "tool paths: OEM code page " << oemPage << ", decoding not checked\n";
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return passed ? 0 : 1;
}

// An unsigned program is refused by WinVerifyTrust, with no signer read.
int checkUnsignedProgram(const fs::path& program, const fs::path& folder) {
    fs::create_directories(folder);
    const std::string copy = win32::narrow((folder / L"non-signe.exe").wstring());
    const std::string bytes = contentOf(program);
    bool passed = true;
    {
        // The inner scope closes this file before the folder is removed below.
        platform::ExclusiveFile file(copy);
        file.write(bytes.data(), bytes.size());
        file.keepReadOnly();
        const platform::SignatureCheck check = platform::verifyAuthenticode(file);
        std::cout << "code signature: unsigned program gives status " << check.status << '\n';
        // WinVerifyTrust reports success as 0, so a refusal must come with a nonzero status.
        passed = !check.trusted && check.status != 0 && check.signerName.empty() &&
                 check.signerThumbprint.empty() && check.rootThumbprint.empty();
    }
    std::cout << (passed ? "PASS   " : "FAIL!  ") << "code signature: unsigned program refused\n";
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return passed ? 0 : 1;
}

} // namespace

// The conformance suite against the Win32 implementation. The store lives in a
// fresh temporary folder, so that the user's own store is never touched.
int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::cerr << "usage: winapi_conformance <stand-in service executable> <program that is no "
                     "service>\n";
        return 2;
    }
    conformance::Subject subject;
    subject.standInService = argv[1];
    subject.notAService = argv[2];
    // The process id keeps parallel runs apart. The three extra checks append their own suffixes
    // to this path, so they work in sibling folders and not in the store.
    subject.storeFolder = fs::temp_directory_path() /
                          (L"talvora-winapi-store-" + std::to_wstring(GetCurrentProcessId()));
    subject.fileDacl = fileDacl;
    subject.setFileDacl = setFileDacl;
    subject.elevated = win32::processIsElevated();
    subject.nonElevatedGranted = nonElevatedGranted;
    subject.nonElevatedCreates = nonElevatedCreates;
    subject.accessCheck = accessCheck;
    // OpenProcess returns null on failure, which gives false. TerminateProcess only starts the
    // ending, so true does not mean that the process is already gone; 3 becomes its exit code.
    subject.killProcess = [](std::uint32_t processId) {
        const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, processId);
        const bool ended = process && TerminateProcess(process, 3);
        if (process) {
            CloseHandle(process);
        }
        return ended;
    };
    if (const char* version = wineVersion()) {
        subject.underWine = true;
        std::cout << "Running under Wine " << version << '\n';
    }

    platform::Backends backends = win32::makeBackends();
    // Swapped in before install, so the suite works with this store from its first case.
    backends.store = std::make_unique<win32::Win32SecureStore>(subject.storeFolder);
    platform::install(std::move(backends));
    // | evaluates all four operands, where || would stop at the first failure; results 0, 1, 0, 0
    // give 1. C++ does not fix the order of the operands, so these checks must not depend on one
    // another.
    const int result =
        conformance::runSuite(subject) |
        checkReplaceNeverLosesTheFile(subject.storeFolder.wstring() + L"-replace") |
        checkToolPaths(subject.storeFolder.wstring() + L"-tools", subject.underWine) |
        checkUnsignedProgram(subject.notAService, subject.storeFolder.wstring() + L"-signature");
    // Replaces the installed backends by an empty set before the store's folder is deleted.
    platform::install({});

    std::error_code ec;
    fs::remove_all(subject.storeFolder, ec);
    return result;
}
