#include "conformance_suite.h"
#include "platform/platform.h"
#include "platform/win32/win32_backends.h"
#include "platform/win32/win32_secure_store.h"

#include <cstdint>
#include <iostream>
#include <memory>
#include <windows.h>
// sddl.h needs windows.h first.
#include <sddl.h>

namespace fs = std::filesystem;

namespace {

// Wine's ntdll exports its version; Windows' does not.
const char* wineVersion() {
    using Getter = const char*(CDECL*)();
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto getter = reinterpret_cast<Getter>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")));
    return getter ? getter() : nullptr;
}

struct LocalFreeDeleter {
    void operator()(void* memory) const { LocalFree(memory); }
};

std::string narrowText(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string result(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), result.data(), size, nullptr,
                        nullptr);
    return result;
}

std::string fileDacl(const fs::path& file) {
    DWORD needed = 0;
    GetFileSecurityW(file.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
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
    const std::unique_ptr<wchar_t, LocalFreeDeleter> owned(text);
    return narrowText(text);
}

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
    subject.storeFolder = fs::temp_directory_path() /
                          (L"talvora-winapi-store-" + std::to_wstring(GetCurrentProcessId()));
    subject.fileDacl = fileDacl;
    subject.setFileDacl = setFileDacl;
    if (const char* version = wineVersion()) {
        subject.underWine = true;
        std::cout << "Running under Wine " << version << '\n';
    }

    platform::Backends backends = win32::makeBackends();
    backends.store = std::make_unique<win32::Win32SecureStore>(subject.storeFolder);
    platform::install(std::move(backends));
    const int result = conformance::runSuite(subject);
    platform::install({});

    std::error_code ec;
    fs::remove_all(subject.storeFolder, ec);
    return result;
}
