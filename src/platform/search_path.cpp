/*
 * Splits a PATH value into absolute folders and returns the first joined path that the caller's
 * isFile accepts, which leaves the disk test to the caller.
 */
#include "search_path.h"

namespace platform {
namespace {

// Forms such as C:bin and \bin fail too, as they depend on the current folder or drive.
bool isAbsoluteWindowsFolder(std::wstring_view folder) {
    const bool drive =
        folder.size() >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/');
    const bool share = folder.size() >= 3 && folder[0] == L'\\' && folder[1] == L'\\';
    return drive || share;
}

} // namespace

std::vector<std::wstring> searchPathFolders(std::wstring_view pathVariable) {
    std::vector<std::wstring> folders;
    std::size_t start = 0;
    // The last folder has no semicolon after it: end becomes the size, start goes one past it and
    // the loop ends.
    while (start <= pathVariable.size()) {
        const std::size_t end = std::min(pathVariable.find(L';', start), pathVariable.size());
        std::wstring folder(pathVariable.substr(start, end - start));
        start = end + 1;
        // Quotes come off before the absolute test, which would otherwise find the drive's colon
        // one place too far right.
        if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"') {
            folder = folder.substr(1, folder.size() - 2);
        }
        if (!isAbsoluteWindowsFolder(folder)) {
            continue;
        }
        if (folder.back() != L'\\' && folder.back() != L'/') {
            folder += L'\\';
        }
        folders.push_back(folder);
    }
    return folders;
}

std::optional<std::wstring>
findOnSearchPath(std::wstring_view pathVariable, std::wstring_view fileName,
                 const std::function<bool(const std::wstring&)>& isFile) {
    for (const std::wstring& folder : searchPathFolders(pathVariable)) {
        const std::wstring candidate = folder + std::wstring(fileName);
        if (isFile(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

} // namespace platform
