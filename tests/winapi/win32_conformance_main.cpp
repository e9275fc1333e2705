#include <iostream>
#include <windows.h>

#include "conformance_suite.h"
#include "platform/platform.h"
#include "platform/win32/win32_backends.h"
#include "platform/win32/win32_secure_store.h"

namespace fs = std::filesystem;

namespace {

// Wine's ntdll exports its version; Windows' does not.
const char* wineVersion() {
    using Getter = const char*(CDECL*)();
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto getter = reinterpret_cast<Getter>(reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")));
    return getter ? getter() : nullptr;
}

} // namespace

// The conformance suite against the Win32 implementation. The store lives in a
// fresh temporary folder, so that the user's own store is never touched.
int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::cerr << "usage: winapi_conformance <stand-in service executable>\n";
        return 2;
    }
    conformance::Subject subject;
    subject.standInService = argv[1];
    subject.storeFolder = fs::temp_directory_path() / (L"talvora-winapi-store-" + std::to_wstring(GetCurrentProcessId()));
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
