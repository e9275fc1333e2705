/*
 * Maps Windows paths onto a host folder tree and back, and carries out file operations there under
 * emulated Windows access rules. Callers turn a Windows path into a host path with toHost, then
 * pass that host path to the operations, which convert it back with fromHost for their error
 * messages. Before an operation reads or changes an entry it asks mayRead or mayWrite, which
 * consult the stored security descriptor that decides for the entry and, for writes, the folders
 * reserved for administrators. Refusals and host errors surface as std::runtime_error with a
 * Windows error code in the text. The object holds nothing but the simulated root, so rights are
 * worked out again on each call.
 */
#include "sim_paths.h"

#include "sim_file_security.h"
#include "sim_service_channel.h"

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace sim {
namespace {

constexpr int AccessDenied = 5;

// Folders that only an elevated administrator may write into.
const char* const protectedFolders[] = {"c/program files", "c/program files (x86)", "c/windows"};

// Name matching, share folders and the protected folder test all fold case through here, so they
// agree on which names are equal.
std::string lower(const std::string& text) {
    return serviceKey(text);
}

// The entry of folder named `name` whatever its case: the exact name first,
// then a case-insensitive match, else the name as given.
fs::path entryOf(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    if (fs::exists(folder / name, ec)) {
        return folder / name;
    }
    const std::string wanted = lower(name);
    // With the error_code overload, a folder that is missing or unreadable yields an end iterator,
    // so the loop is skipped and the name comes back as given instead of an exception.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (lower(entry.path().filename().string()) == wanted) {
            return entry.path();
        }
    }
    return folder / name;
}

// "Binn. ." becomes "Binn", and a component made only of dots and spaces, such as "...", becomes
// empty, which toHost then drops. "." and ".." are kept whole because toHost still has to
// interpret them.
std::string withoutTrailingDotsAndSpaces(std::string component) {
    if (component == "." || component == "..") {
        return component;
    }
    while (!component.empty() && (component.back() == '.' || component.back() == ' ')) {
        component.pop_back();
    }
    return component;
}

// What Windows' refusal means here, as the Win32 backend says it too.
const std::string accessDeniedAdvice =
    " : accès refusé, exécutez cette application avec des privilèges administrateur.";

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

std::runtime_error denied(const std::string& what, const std::string& windowsPath) {
    return std::runtime_error(what + windowsPath + " (code " + std::to_string(AccessDenied) + ")" +
                              accessDeniedAdvice);
}

// The code Windows gives for the same cause.
int windowsCode(const std::error_code& error) {
    // Comparing with std::errc tests the portable condition, so EACCES and EPERM both end up as 5,
    // the one code for which failed() adds the advice about privileges.
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
        return AccessDenied;
    }
    if (error == std::errc::no_such_file_or_directory) {
        return 2;
    }
    if (error == std::errc::not_a_directory) {
        return 3;
    }
    if (error == std::errc::file_exists || error == std::errc::directory_not_empty) {
        return 183;
    }
    if (error == std::errc::cross_device_link) {
        return 17;
    }
    return 82;
}

// The text of `what` runs straight into the path, so callers end it with their own space.
std::runtime_error failed(const std::string& what, const std::string& windowsPath, int code) {
    return std::runtime_error(what + windowsPath + " (code " + std::to_string(code) + ")" +
                              (code == AccessDenied ? accessDeniedAdvice : std::string()));
}

// symlink_status looks at the entry itself, so a link whose target is gone still counts as
// existing.
bool entryExists(const fs::path& hostPath) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(hostPath, ec));
}

} // namespace

fs::path SimPaths::toHost(const std::string& windowsPath) const {
    const bool hasDrive = windowsPath.size() >= 2 &&
                          std::isalpha(static_cast<unsigned char>(windowsPath[0])) &&
                          windowsPath[1] == ':';
    const bool isUnc = windowsPath.size() > 2 && isSeparator(windowsPath[0]) &&
                       isSeparator(windowsPath[1]) && windowsPath[2] != '?' &&
                       windowsPath[2] != '.';
    if (!hasDrive && !isUnc) {
        throw std::invalid_argument("Chemin Windows non pris en charge: " + windowsPath);
    }
    std::vector<std::string> components;
    std::string component;
    // Starts after "C:" or the two leading separators, and runs one step past the end so that the
    // last component is stored too. Empty components vanish: "C:\a\\b\" gives "a" and "b".
    for (std::size_t i = 2; i <= windowsPath.size(); ++i) {
        if (i == windowsPath.size() || isSeparator(windowsPath[i])) {
            component = withoutTrailingDotsAndSpaces(component);
            if (!component.empty()) {
                components.push_back(component);
            }
            component.clear();
        } else {
            component += windowsPath[i];
        }
    }
    fs::path host;
    std::size_t rootDepth = 0; // ".." never climbs above the drive's or the share's root
    if (hasDrive) {
        host = root_.drivesFolder() /
               std::string(
                   1, static_cast<char>(std::tolower(static_cast<unsigned char>(windowsPath[0]))));
    } else {
        if (components.size() < 2) {
            throw std::invalid_argument("Chemin réseau incomplet: " + windowsPath);
        }
        // Server and share are folded to lower case outright, whereas later components are matched
        // against the entries that exist. The share folders on the host must therefore have
        // lower-case names.
        host = root_.uncFolder() / lower(components[0]) / lower(components[1]);
        rootDepth = 2;
    }
    // Counts the components entered below the root, so that surplus ".." are ignored:
    // "C:\a\..\..\b" enters a, leaves it, skips the second "..", and ends at drives/c/b.
    std::size_t depth = 0;
    for (std::size_t i = rootDepth; i < components.size(); ++i) {
        if (components[i] == "..") {
            if (depth > 0) {
                host = host.parent_path();
                --depth;
            }
        } else if (components[i] != ".") {
            // Each lookup runs in the folder already resolved, so "c:\USERS\bob" finds Users first
            // and then searches inside it. Once a component does not exist, the ones after it keep
            // the case they were given.
            host = entryOf(host, components[i]);
            ++depth;
        }
    }
    return host;
}

// Both sides are canonicalised before they are compared, so links in the path of the root do not
// hide the relation; weakly_canonical also accepts a tail that does not exist yet. The result is
// empty for a path outside both the share and the drive trees.
std::string SimPaths::fromHost(const fs::path& hostPath) const {
    const fs::path target = fs::weakly_canonical(hostPath);
    const fs::path unc = target.lexically_relative(fs::weakly_canonical(root_.uncFolder()));
    // A relative path starting with ".." lies outside the share tree, and fewer than two parts
    // cannot name both server and share. unc/srv/data/a becomes \\srv\data\a.
    if (!unc.empty() && *unc.begin() != ".." && std::distance(unc.begin(), unc.end()) >= 2) {
        std::string text;
        for (const auto& part : unc) {
            text += '\\';
            text += part.string();
        }
        return '\\' + text;
    }
    const fs::path relative = target.lexically_relative(fs::weakly_canonical(root_.drivesFolder()));
    if (relative.empty() || *relative.begin() == "..") {
        return {};
    }
    auto part = relative.begin();
    std::string text(
        1, static_cast<char>(std::toupper(static_cast<unsigned char>(part->string()[0]))));
    text += ':';
    for (++part; part != relative.end(); ++part) {
        text += '\\';
        text += part->string();
    }
    // A bare drive needs its backslash: drives/c gives "C:\", since "C:" alone means the current
    // folder of that drive on Windows.
    if (text.size() == 2) {
        text += '\\';
    }
    return text;
}

std::string SimPaths::tempFolder() const {
    return "C:\\Users\\" + root_.userName() + "\\AppData\\Local\\Temp";
}

std::string SimPaths::desktopFolder() const {
    return "C:\\Users\\" + root_.userName() + "\\Desktop";
}

namespace {

bool isUnderProtectedFolder(const SimRoot& root, const fs::path& hostPath) {
    const fs::path relative = fs::weakly_canonical(hostPath).lexically_relative(
        fs::weakly_canonical(root.drivesFolder()));
    const std::string text = lower(relative.generic_string());
    for (const char* folder : protectedFolders) {
        const std::string prefix = folder;
        // The slash after the prefix keeps siblings out: "c/windows/temp" matches "c/windows", but
        // "c/windows.old" does not.
        if (text == prefix || text.rfind(prefix + '/', 0) == 0) {
            return true;
        }
    }
    return false;
}

std::optional<platform::security::Descriptor> parsedOrNothingGranted(const std::string& sddl) {
    std::optional<platform::security::Descriptor> descriptor = platform::security::parse(sddl);
    if (!descriptor) {
        // A descriptor the machine cannot read grants nothing.
        descriptor.emplace();
        // On Windows a DACL that is present but has no entries refuses everyone, while an absent
        // DACL lets everyone in, so the flag has to be set.
        descriptor->hasDacl = true;
    }
    return descriptor;
}

} // namespace

bool SimPaths::holds(const std::string& sid) const {
    return heldByProcess(sid, root_.isAdministrator());
}

// The entry's own descriptor wins outright. Otherwise the nearest ancestor that has one decides
// and the search goes no higher, even if that ancestor passes nothing on. nullopt means no
// descriptor applies, which grants() treats as full access.
std::optional<platform::security::Descriptor>
SimPaths::decidingDescriptor(const fs::path& hostPath) const {
    if (entryExists(hostPath)) {
        if (const std::optional<std::string> own = storedDescriptor(hostPath)) {
            return parsedOrNothingGranted(*own);
        }
    }
    const fs::path top = root_.folder();
    // The simulated root itself is not consulted. The length test also ends the walk for a path
    // that lies outside the root and would never become equal to it.
    for (fs::path folder = hostPath.parent_path();
         folder != top && folder != folder.parent_path() &&
         folder.native().size() > top.native().size();
         folder = folder.parent_path()) {
        const std::optional<std::string> stored = storedDescriptor(folder);
        if (!stored) {
            continue;
        }
        std::optional<platform::security::Descriptor> given = parsedOrNothingGranted(*stored);
        std::vector<platform::security::Ace> inherited;
        // Only the inheritable entries reach what lies inside the folder. An inherit-only entry
        // does not apply to the folder that carries it but does apply to the child, hence the
        // cleared flag.
        for (platform::security::Ace ace : given->aces) {
            if (ace.inheritable) {
                ace.inheritOnly = false;
                inherited.push_back(ace);
            }
        }
        given->aces = inherited;
        return given;
    }
    return std::nullopt;
}

bool SimPaths::grants(const fs::path& hostPath, std::uint32_t wanted) const {
    const std::optional<platform::security::Descriptor> descriptor = decidingDescriptor(hostPath);
    if (!descriptor) {
        return true;
    }
    const std::uint32_t given = platform::security::granted(
        *descriptor, [this](const std::string& sid) { return holds(sid); });
    // All the wanted bits must be granted; a partial match is a refusal.
    return (given & wanted) == wanted;
}

// Two separate gates: elevation lifts the protected folder rule, but an administrator still has to
// pass the descriptor check.
bool SimPaths::mayWrite(const fs::path& hostPath) const {
    if (!root_.isAdministrator() && isUnderProtectedFolder(root_, hostPath)) {
        return false;
    }
    return grants(hostPath, platform::security::rights::WriteData);
}

bool SimPaths::mayRead(const fs::path& hostPath) const {
    return grants(hostPath, platform::security::rights::ReadData);
}

// Reports the nearest stored descriptor as it was stored, starting with the entry itself, without
// the inheritance filtering that decidingDescriptor applies. The built-in defaults are used only
// when nothing up to the root has one.
std::string SimPaths::securityDescriptorOf(const fs::path& hostPath) const {
    for (fs::path entry = hostPath; entry.native().size() > root_.folder().native().size();
         entry = entry.parent_path()) {
        if (entryExists(entry)) {
            if (std::optional<std::string> stored = storedDescriptor(entry)) {
                return *stored;
            }
        }
    }
    if (isUnderProtectedFolder(root_, hostPath)) {
        const std::string installer(platform::security::TrustedInstaller);
        return "O:" + installer + "D:PAI(A;OICI;FA;;;" + installer +
               ")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
    }
    return "O:" + userSid + "D:AI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + userSid + ")";
}

void SimPaths::requireWriteAccess(const std::string& what, const fs::path& hostPath) const {
    if (!mayWrite(hostPath)) {
        throw denied(what, fromHost(hostPath));
    }
}

void SimPaths::writeFileAtomically(const fs::path& hostFile, const std::string& content) const {
    // Checked before anything is written, so a refusal leaves the existing file as it was.
    requireWriteAccess("Impossible d'écrire le fichier ", hostFile);
    std::error_code ec;
    const auto previous = fs::status(hostFile, ec);
    // Mode and descriptor are read up front because the content goes into a new temporary file,
    // which has neither until the callback copies them onto it.
    const std::optional<std::string> descriptor =
        fs::exists(previous) ? storedDescriptor(hostFile) : std::nullopt;
    // As ReplaceFileW, the file keeps its rights.
    sim::writeFileAtomically(hostFile, content, [&](const fs::path& temporary) {
        if (fs::exists(previous)) {
            std::error_code ignored;
            fs::permissions(temporary, previous.permissions(), ignored);
        }
        if (descriptor) {
            storeDescriptor(temporary, *descriptor);
        }
    });
}

// Unlike writeFileAtomically, this does not carry the old descriptor over: the file ends up with
// the administrators-only DACL whatever it had before.
void SimPaths::writeProtectedFileAtomically(const fs::path& hostFile,
                                            const std::string& content) const {
    requireWriteAccess("Impossible d'écrire le fichier ", hostFile);
    const std::string_view protectedDacl = platform::security::AdministratorsOnlyFileDacl;
    std::error_code ec;
    const auto previous = fs::status(hostFile, ec);
    if (fs::exists(previous)) {
        // The file already in place is restricted first, so its old content is covered even if the
        // write that follows fails.
        storeDescriptor(hostFile, protectedDacl);
    }
    sim::writeFileAtomically(hostFile, content, [&](const fs::path& temporary) {
        if (fs::exists(previous)) {
            std::error_code ignored;
            fs::permissions(temporary, previous.permissions(), ignored);
        }
        storeDescriptor(temporary, protectedDacl);
    });
}

void SimPaths::protectFile(const fs::path& hostFile) const {
    // Existence is tested before rights, so a missing file is reported with code 2 and not as a
    // refusal. readFile and copyFile keep the same order.
    if (!entryExists(hostFile)) {
        throw failed("Impossible de protéger le fichier ", fromHost(hostFile), 2);
    }
    requireWriteAccess("Impossible de protéger le fichier ", hostFile);
    storeDescriptor(hostFile, platform::security::AdministratorsOnlyFileDacl);
}

std::string SimPaths::readFile(const fs::path& hostFile) const {
    if (!entryExists(hostFile)) {
        throw failed("Impossible de lire le fichier ", fromHost(hostFile), 2);
    }
    if (!mayRead(hostFile)) {
        throw denied("Impossible de lire le fichier ", fromHost(hostFile));
    }
    std::ifstream in(hostFile, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    // A file that could not be opened leaves the stream failed without end of file, which gives
    // code 30. For an empty file the insertion marks only `content` as failed, so an empty string
    // is returned.
    if (!in && !in.eof()) {
        throw failed("Impossible de lire le fichier ", fromHost(hostFile), 30);
    }
    return content.str();
}

void SimPaths::rename(const fs::path& from, const fs::path& to) const {
    requireWriteAccess("Impossible de renommer ", from);
    requireWriteAccess("Impossible de renommer vers ", to);
    // POSIX rename silently replaces an existing file, so the target has to be tested explicitly
    // to get code 183.
    if (entryExists(to)) {
        throw failed("Impossible de renommer vers ", fromHost(to), 183);
    }
    std::error_code error;
    fs::rename(from, to, error);
    if (error) {
        throw failed("Impossible de renommer ", fromHost(from), windowsCode(error));
    }
}

// Removing something that does not exist succeeds quietly, so callers may repeat the call.
void SimPaths::removeAll(const fs::path& hostPath) const {
    if (!entryExists(hostPath)) {
        return;
    }
    requireWriteAccess("Impossible de supprimer ", hostPath);
    std::error_code error;
    if (fs::is_directory(fs::symlink_status(hostPath, error))) {
        // The whole tree is checked before the first deletion, so a refused descendant leaves
        // everything in place. Only entries with a descriptor of their own need a test here. If
        // the walk itself fails, nothing is deleted and that error is reported.
        for (auto entry = fs::recursive_directory_iterator(hostPath, error);
             !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
            if (storedDescriptor(entry->path())) {
                requireWriteAccess("Impossible de supprimer ", entry->path());
            }
        }
    }
    if (!error) {
        fs::remove_all(hostPath, error);
    }
    if (error) {
        throw failed("Impossible de supprimer ", fromHost(hostPath), windowsCode(error));
    }
}

void SimPaths::copyFile(const fs::path& from, const fs::path& to) const {
    if (!entryExists(from)) {
        throw failed("Impossible de copier ", fromHost(from), 2);
    }
    if (!mayRead(from)) {
        throw denied("Impossible de copier ", fromHost(from));
    }
    // Needs read access to the source and write access to the target. An existing target is
    // overwritten, unlike in rename.
    requireWriteAccess("Impossible de copier vers ", to);
    std::error_code error;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (error) {
        throw failed("Impossible de copier vers ", fromHost(to), windowsCode(error));
    }
}

void SimPaths::createDirectories(const fs::path& hostFolder) const {
    std::error_code ec;
    // An existing folder returns before the access check, so asking for a folder the user may not
    // write into, such as C:\Windows, is not an error.
    if (fs::is_directory(hostFolder, ec)) {
        return;
    }
    requireWriteAccess("Impossible de créer le dossier ", hostFolder);
    fs::create_directories(hostFolder, ec);
    if (ec) {
        // The code CreateDirectoryW gives for the same cause, as the Windows message reads.
        const int code =
            ec == std::errc::permission_denied                                               ? 5
            : ec == std::errc::not_a_directory || ec == std::errc::no_such_file_or_directory ? 3
                                                                                             : 82;
        throw std::runtime_error("Impossible de créer le dossier " + fromHost(hostFolder) +
                                 " (code " + std::to_string(code) + ")");
    }
}

void SimPaths::flushFile(const fs::path& hostFile) const {
    // FlushFileBuffers needs a handle open for writing, which Windows refuses
    // the user where it may not write.
    if (!mayWrite(hostFile)) {
        throw denied("Impossible d'écrire sur le disque le fichier ", fromHost(hostFile));
    }
    // fsync accepts a read-only descriptor on Linux; the write right was already checked above.
    const int fd = ::open(hostFile.c_str(), O_RDONLY | O_CLOEXEC);
    const int openError = errno;
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    // errno is saved right after each call because close may overwrite it. openError is meaningful
    // only when fd is negative, syncError only when the open succeeded.
    const int syncError = errno;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!synced) {
        const int error = fd < 0 ? openError : syncError;
        // The codes CreateFileW and FlushFileBuffers give for the same causes.
        const int code = error == ENOENT || error == ENOTDIR ? 2 : error == EACCES ? 5 : 1117;
        throw std::runtime_error("Impossible d'écrire sur le disque le fichier " +
                                 fromHost(hostFile) + " (code " + std::to_string(code) + ")");
    }
}

} // namespace sim
