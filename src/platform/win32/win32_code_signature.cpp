#include "../code_signature.h"

#include <windows.h>
#include <softpub.h>
#include <wintrust.h>

#include "../utf.h"

namespace platform {

SignatureCheck verifyAuthenticode(const std::string& windowsPath) {
    const std::u16string path = toUtf16(windowsPath);
    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = reinterpret_cast<LPCWSTR>(path.c_str());

    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);

    // Releases what the verification kept open.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);

    return {status == ERROR_SUCCESS, static_cast<std::int32_t>(status)};
}

} // namespace platform
