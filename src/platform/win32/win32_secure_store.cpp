#include "win32_secure_store.h"

#include "platform/store_entry_name.h"
#include "win32_paths.h"
#include "win32_text.h"

#include <windows.h>
#include <ctime>
#include <dpapi.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <shlobj.h>

namespace fs = std::filesystem;

namespace win32 {
namespace {

struct LocalFreeDeleter {
    void operator()(void* memory) const { LocalFree(memory); }
};
using LocalBuffer = std::unique_ptr<BYTE, LocalFreeDeleter>;

struct CoTaskMemFreeDeleter {
    void operator()(wchar_t* memory) const { CoTaskMemFree(memory); }
};

DATA_BLOB blobOf(const std::string& bytes) {
    return {static_cast<DWORD>(bytes.size()),
            reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

fs::path defaultFolder() {
    wchar_t* found = nullptr;
    const HRESULT result =
        SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &found);
    const std::unique_ptr<wchar_t, CoTaskMemFreeDeleter> owned(found);
    if (FAILED(result)) {
        throw platform::StoreError(
            "Impossible de trouver le dossier des données de l'utilisateur (code " +
            std::to_string(static_cast<unsigned long>(result)) + ")");
    }
    return fs::path(found) / L"Talvora Manager" / L"store";
}

} // namespace

Win32SecureStore::Win32SecureStore() : folder_(defaultFolder()) {}

fs::path Win32SecureStore::entryFile(const std::string& key) const {
    return folder_ / wide(platform::storeEntryFileName(key));
}

std::optional<std::string> Win32SecureStore::read(const std::string& key) {
    const fs::path file = entryFile(key);
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (status.type() == fs::file_type::not_found) {
        return std::nullopt;
    }
    // Locked or refused: the entry may be sound, so it is reported, never set aside.
    std::ifstream stream(file, std::ios::binary);
    if (ec || !fs::is_regular_file(status) || !stream) {
        throw platform::StoreError("L'entrée « " + key +
                                   " » du stockage sécurisé ne peut pas être ouverte");
    }
    const std::string sealed((std::istreambuf_iterator<char>(stream)),
                             std::istreambuf_iterator<char>());
    DATA_BLOB input = blobOf(sealed);
    DATA_BLOB entropy = blobOf(key);
    DATA_BLOB output{};
    if (!CryptUnprotectData(&input, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &output)) {
        throw platform::UnreadableEntryError(
            "L'entrée « " + key + " » du stockage sécurisé ne peut pas être déchiffrée (code " +
            std::to_string(GetLastError()) + ")");
    }
    const LocalBuffer owned(output.pbData);
    std::string value(reinterpret_cast<const char*>(output.pbData), output.cbData);
    SecureZeroMemory(output.pbData, output.cbData);
    return value;
}

void Win32SecureStore::write(const std::string& key, const std::string& value) {
    DATA_BLOB input = blobOf(value);
    DATA_BLOB entropy = blobOf(key);
    DATA_BLOB output{};
    if (!CryptProtectData(&input, L"Talvora Manager", &entropy, nullptr, nullptr,
                          CRYPTPROTECT_UI_FORBIDDEN, &output)) {
        throw platform::StoreError("Impossible de chiffrer l'entrée « " + key +
                                   " » du stockage sécurisé (code " +
                                   std::to_string(GetLastError()) + ")");
    }
    const LocalBuffer owned(output.pbData);
    const std::string sealed(reinterpret_cast<const char*>(output.pbData), output.cbData);
    try {
        fs::create_directories(folder_);
        replaceFileAtomically(entryFile(key), sealed);
    } catch (const std::exception& error) {
        throw platform::StoreError("Impossible d'écrire l'entrée « " + key +
                                   " » du stockage sécurisé: " + error.what());
    }
}

std::string Win32SecureStore::setAside(const std::string& key) {
    const fs::path file = entryFile(key);
    const std::time_t now = std::time(nullptr);
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", std::gmtime(&now));
    fs::path aside = file;
    aside += wide(std::string(".illisible-") + stamp);
    for (int n = 2; fs::exists(aside); ++n) {
        aside = file;
        aside += wide(std::string(".illisible-") + stamp + "-" + std::to_string(n));
    }
    if (!MoveFileExW(file.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) {
        throw platform::StoreError("Impossible de mettre de côté l'entrée « " + key + " » (code " +
                                   std::to_string(GetLastError()) + ")");
    }
    return narrow(aside.wstring());
}

} // namespace win32
