/*
 * Asks WinVerifyTrust for the verdict on a file's embedded signature and, when that succeeds,
 * reads who signed it. The verification runs in two calls on one WINTRUST_DATA: the first keeps
 * its state open, readSigner takes the signer and root certificates from that state, and the
 * second call releases it. Certificate pointers must therefore not be used after the closing call;
 * only copied strings leave in the result.
 */
#include "../code_signature.h"
#include "win32_text.h"

// clang-format off
#include <windows.h>
#include <softpub.h>
#include <wintrust.h>
// clang-format on

namespace platform {
namespace {

// The SHA-256 digest of the certificate's encoded form, in lower-case hex.
std::string thumbprintOf(PCCERT_CONTEXT certificate) {
    BYTE digest[32] = {};
    DWORD size = sizeof digest;
    // The size goes in as the buffer's capacity and comes back as the digest's length; a null
    // certificate or a failed hash gives an empty string.
    if (!certificate || !CryptHashCertificate2(L"SHA256", 0, nullptr, certificate->pbCertEncoded,
                                               certificate->cbCertEncoded, digest, &size)) {
        return {};
    }
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (DWORD i = 0; i < size; ++i) {
        // High half first: the byte 0xAF becomes "af", so 32 bytes give 64 characters.
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 0xF];
    }
    return text;
}

// The certificate that signed the file and the root of its chain, from the
// state the verification kept.
void readSigner(HANDLE stateData, SignatureCheck& check) {
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(stateData);
    CRYPT_PROVIDER_SGNR* signer =
        provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    CRYPT_PROVIDER_CERT* certificate = signer ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
    // Leaves the signer fields empty when the state names no certificate.
    if (!certificate || !certificate->pCert) {
        return;
    }
    wchar_t name[512] = {};
    CertGetNameStringW(certificate->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 512);
    check.signerName = win32::narrow(name);
    check.signerThumbprint = thumbprintOf(certificate->pCert);
    // The chain runs from the signer at index 0 to the root at the end: with three certificates
    // the root is index 2.
    CRYPT_PROVIDER_CERT* root = signer->csCertChain > 0
                                    ? WTHelperGetProvCertFromChain(signer, signer->csCertChain - 1)
                                    : nullptr;
    check.rootThumbprint = root ? thumbprintOf(root->pCert) : std::string();
}

} // namespace

SignatureCheck verifyAuthenticode(const ExclusiveFile& file) {
    const std::wstring path = win32::wide(file.windowsPath());
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof fileInfo;
    fileInfo.pcwszFilePath = path.c_str();
    // The check reads through the handle the caller already holds open, not through a second
    // opening by path.
    fileInfo.hFile = reinterpret_cast<HANDLE>(file.nativeHandle());

    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    data.dwStateAction = WTD_STATEACTION_VERIFY;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    SignatureCheck check{status == ERROR_SUCCESS, static_cast<std::int32_t>(status), {}, {}, {}};
    if (check.trusted) {
        readSigner(data.hWVTStateData, check);
    }

    // Releases what the verification kept open.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    // Must reuse the same structure, which carries the state handle, and runs after a failed
    // verification too.
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return check;
}

} // namespace platform
