/*
 * Chooses which copy of a tool to start from two ordered lists of folders. In a recorded folder
 * the file only has to exist; in a searched folder both the folder and the file must pass
 * whyUnsafe. The first refusal is kept while the search goes on, and is returned only if no later
 * candidate passes.
 */
#include "trusted_tool.h"

#include "security_descriptor.h"

namespace platform {
namespace {

std::string withSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') {
        folder += '\\';
    }
    return folder;
}

// The folder as its own entry: without its last separator, a drive's root keeps it.
std::string asEntry(std::string folder) {
    // "C:\Tools\" loses its separator, but "C:\" has only three characters and stays whole, since
    // "C:" alone means the drive's current folder.
    if (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) {
        folder.pop_back();
    }
    return folder;
}

// Returns the reason for refusal, or nothing when the entry passes. Rights that cannot be read or
// parsed are themselves a reason.
std::optional<std::string>
whyUnsafe(const std::string& entry,
          const std::function<std::optional<std::string>(const std::string&)>& descriptorOf) {
    const std::optional<std::string> text = descriptorOf(entry);
    const std::optional<security::Descriptor> descriptor =
        text ? security::parse(*text) : std::nullopt;
    if (!descriptor) {
        return std::string("ses droits ne peuvent pas être lus");
    }
    return security::whyAStandardUserMayChange(*descriptor);
}

} // namespace

TrustedTool
findTrustedTool(const std::string& fileName, const std::vector<std::string>& recordedFolders,
                const std::vector<std::string>& searchedFolders,
                const std::function<bool(const std::string&)>& isFile,
                const std::function<std::optional<std::string>(const std::string&)>& descriptorOf) {
    for (const std::string& folder : recordedFolders) {
        const std::string candidate = withSeparator(folder) + fileName;
        if (isFile(candidate)) {
            return {candidate, {}};
        }
    }
    std::string refusal;
    for (const std::string& folder : searchedFolders) {
        const std::string candidate = withSeparator(folder) + fileName;
        if (!isFile(candidate)) {
            continue;
        }
        // The folder comes first because whoever can change it could replace the file, whatever
        // the file's own rights. The text in what must name the entry that gave why.
        std::optional<std::string> why = whyUnsafe(asEntry(folder), descriptorOf);
        std::string what = "le dossier " + asEntry(folder);
        if (!why) {
            why = whyUnsafe(candidate, descriptorOf);
            what = "le fichier " + candidate;
        }
        if (!why) {
            return {candidate, {}};
        }
        if (refusal.empty()) {
            refusal = candidate;
            refusal += " n'est pas lancé, car un utilisateur standard peut modifier ";
            refusal += what;
            refusal += " (";
            refusal += *why;
            refusal += "); installez les outils de SQL Server dans un dossier protégé, comme "
                       "C:\\Program Files";
        }
    }
    // An empty refusal here means that no folder held the file.
    return {std::nullopt, refusal};
}

} // namespace platform
