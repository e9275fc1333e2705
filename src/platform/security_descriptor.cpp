/*
 * Reads a security descriptor in SDDL text and answers two questions about it: which file rights
 * an account gets, and why a standard user could change the file. parse walks the parts of the
 * text, keeps the owner and the DACL, and gives up with nullopt on an owner or entry it cannot
 * read. On the way in, known SIDs become their two-letter alias and generic rights become file
 * rights. The later functions can therefore work with plain string equality and bit tests, and
 * need a Descriptor in that form.
 */
#include "security_descriptor.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>

namespace platform::security {
namespace {

constexpr std::uint32_t GenericAll = 0x10000000;
constexpr std::uint32_t GenericExecute = 0x20000000;
constexpr std::uint32_t GenericWrite = 0x40000000;
constexpr std::uint32_t GenericRead = 0x80000000;
constexpr std::uint32_t FileGenericRead = 0x120089;
constexpr std::uint32_t FileGenericWrite = 0x120116;
constexpr std::uint32_t FileGenericExecute = 0x1200A0;

// Generic rights as a file or folder maps them.
std::uint32_t mapped(std::uint32_t mask) {
    // The generic bits are cleared and replaced by the file rights they stand for, so that later
    // tests see concrete bits only: 0x80000002 becomes 0x120089 | 0x2 = 0x12008B.
    std::uint32_t result = mask & ~(GenericAll | GenericExecute | GenericWrite | GenericRead);
    if (mask & GenericAll) {
        result |= rights::FileAllAccess;
    }
    if (mask & GenericRead) {
        result |= FileGenericRead;
    }
    if (mask & GenericWrite) {
        result |= FileGenericWrite;
    }
    if (mask & GenericExecute) {
        result |= FileGenericExecute;
    }
    return result;
}

// Codes of the rights field only. The same letters can mean something else in a SID field: WD is
// the right to write the DACL here, but everyone in the alias table.
const std::map<std::string_view, std::uint32_t>& rightCodes() {
    static const std::map<std::string_view, std::uint32_t> codes = {{"GA", GenericAll},
                                                                    {"GR", GenericRead},
                                                                    {"GW", GenericWrite},
                                                                    {"GX", GenericExecute},
                                                                    {"FA", rights::FileAllAccess},
                                                                    {"FR", FileGenericRead},
                                                                    {"FW", FileGenericWrite},
                                                                    {"FX", FileGenericExecute},
                                                                    {"KA", 0xF003F},
                                                                    {"KR", 0x20019},
                                                                    {"KW", 0x20006},
                                                                    {"KX", 0x20019},
                                                                    {"RC", 0x20000},
                                                                    {"SD", rights::Delete},
                                                                    {"WD", rights::WriteDac},
                                                                    {"WO", rights::WriteOwner},
                                                                    {"CC", 0x1},
                                                                    {"DC", 0x2},
                                                                    {"LC", 0x4},
                                                                    {"SW", 0x8},
                                                                    {"RP", 0x10},
                                                                    {"WP", 0x20},
                                                                    {"DT", 0x40},
                                                                    {"LO", 0x80},
                                                                    {"CR", 0x100}};
    return codes;
}

// SDDL writes these SIDs by their alias; a descriptor may give either form.
const std::map<std::string_view, std::string_view>& aliases() {
    static const std::map<std::string_view, std::string_view> known = {
        {"S-1-5-18", "SY"},  {"S-1-5-32-544", "BA"}, {"S-1-5-32-545", "BU"}, {"S-1-5-11", "AU"},
        {"S-1-1-0", "WD"},   {"S-1-5-4", "IU"},      {"S-1-3-0", "CO"},      {"S-1-3-4", "OW"},
        {"S-1-5-19", "LS"},  {"S-1-5-20", "NS"},     {"S-1-5-32-546", "BG"}, {"S-1-5-32-547", "PU"},
        {"S-1-15-2-1", "AC"}};
    return known;
}

std::string upper(std::string_view text) {
    std::string result(text);
    // toupper is undefined for negative values, which a plain char may hold for non-ASCII bytes;
    // hence the unsigned char parameter.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

// Brings a SID to one form, so that "s-1-5-32-544" and "ba" both give "BA". A long SID without an
// alias stays long, in upper case. Any two letters pass, known alias or not; other text, empty
// included, gives nullopt.
std::optional<std::string> parseSid(std::string_view text) {
    const std::string sid = upper(text);
    if (sid.rfind("S-1-", 0) == 0) {
        const auto alias = aliases().find(sid);
        return alias != aliases().end() ? std::string(alias->second) : sid;
    }
    if (sid.size() == 2 && std::isalpha(static_cast<unsigned char>(sid[0])) &&
        std::isalpha(static_cast<unsigned char>(sid[1]))) {
        return sid;
    }
    return std::nullopt;
}

// Accepts a hexadecimal mask or a run of two-letter codes: "RCDC" gives 0x20000 | 0x2 = 0x20002.
// An empty field is valid and gives 0, which differs from nullopt for text that cannot be read.
std::optional<std::uint32_t> parseRights(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::uint32_t mask = 0;
        const auto [end, error] =
            std::from_chars(text.data() + 2, text.data() + text.size(), mask, 16);
        // The number must fill the whole field: from_chars stops quietly at the first character
        // that is no digit, and reports an error only for no digits or more than 32 bits.
        if (error != std::errc() || end != text.data() + text.size()) {
            return std::nullopt;
        }
        return mapped(mask);
    }
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const auto code = rightCodes().find(upper(text.substr(i, 2)));
        if (code == rightCodes().end()) {
            return std::nullopt;
        }
        mask |= code->second;
    }
    return mapped(mask);
}

// Keeps empty parts, so fields hold their positions: "A;;FA;;;BA" gives six parts with the SID at
// index 5. Even empty text gives one part. The parts are views into the text and must not outlive
// it.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

std::optional<Ace> parseAce(std::string_view text) {
    // Uses type, flags, rights and SID at indexes 0, 1, 2 and 5. The two object fields between are
    // ignored, as is whatever follows the sixth.
    const std::vector<std::string_view> fields = split(text, ';');
    if (fields.size() < 6) {
        return std::nullopt;
    }
    Ace ace;
    const std::string type = upper(fields[0]);
    // Object and callback entries grant or refuse as plain ones do, as far as
    // a file is concerned.
    if (type == "A" || type == "OA" || type == "XA") {
        ace.allows = true;
    } else if (type == "D" || type == "OD" || type == "XD") {
        ace.allows = false;
    } else {
        return std::nullopt;
    }
    const std::string flags = upper(fields[1]);
    if (flags.size() % 2 != 0) {
        return std::nullopt;
    }
    // Flags are read in pairs, so "OICIIO" is OI, CI and IO: inheritable and inherit-only at once.
    for (std::size_t i = 0; i < flags.size(); i += 2) {
        const std::string flag = flags.substr(i, 2);
        if (flag == "IO") {
            ace.inheritOnly = true;
        } else if (flag == "OI" || flag == "CI") {
            ace.inheritable = true;
        } else if (flag != "NP" && flag != "ID" && flag != "SA" && flag != "FA") {
            // An unknown flag refuses the entry instead of being ignored, since it might change
            // whom or what the entry applies to.
            return std::nullopt;
        }
    }
    const std::optional<std::uint32_t> mask = parseRights(fields[2]);
    const std::optional<std::string> sid = parseSid(fields[5]);
    // Tests whether the values are present, not whether they are zero: an entry with an empty
    // rights field is kept with mask 0.
    if (!mask || !sid) {
        return std::nullopt;
    }
    ace.mask = *mask;
    ace.sid = *sid;
    return ace;
}

// Reads the flags before the first parenthesis, then the entries. With no entries the DACL is
// present but empty, which grants nothing; hasDacl set to false means the opposite, access for
// everyone.
bool parseDacl(std::string_view text, Descriptor& descriptor) {
    descriptor.hasDacl = true;
    const std::size_t firstAce = text.find('(');
    const std::string flags = upper(text.substr(0, firstAce));
    if (flags.find("NO_ACCESS_CONTROL") != std::string::npos) {
        descriptor.hasDacl = false;
        // This flag means that there is no list at all, so entries after it contradict it and fail
        // the parse.
        return firstAce == std::string_view::npos;
    }
    descriptor.isProtected = flags.find('P') != std::string::npos;
    std::size_t position = firstAce;
    while (position != std::string_view::npos && position < text.size()) {
        // Entries must follow each other directly; any character between two of them, even a
        // space, fails the parse.
        if (text[position] != '(') {
            return false;
        }
        const std::size_t end = text.find(')', position);
        if (end == std::string_view::npos) {
            return false;
        }
        const std::optional<Ace> ace = parseAce(text.substr(position + 1, end - position - 1));
        if (!ace) {
            return false;
        }
        descriptor.aces.push_back(*ace);
        position = end + 1;
    }
    return true;
}

// The start of the next "O:", "G:", "D:" or "S:" part outside an entry.
std::size_t nextPart(std::string_view text, std::size_t from) {
    // Letters and colons inside an entry must not start a part, so parts are looked for at depth 0
    // only. In "O:BAD:(A;;FA;;;SY)" the search from 2 passes B and A and stops at index 4, where D
    // is followed by a colon.
    int depth = 0;
    for (std::size_t i = from; i + 1 < text.size(); ++i) {
        if (text[i] == '(') {
            ++depth;
        } else if (text[i] == ')') {
            --depth;
        } else if (depth == 0 && text[i + 1] == ':' &&
                   (text[i] == 'O' || text[i] == 'G' || text[i] == 'D' || text[i] == 'S')) {
            return i;
        }
    }
    return std::string_view::npos;
}

// Plain string equality, which relies on parseSid having brought the SID to its one form.
bool isTrusted(const std::string& sid) {
    return sid == System || sid == Administrators || sid == TrustedInstaller;
}

} // namespace

std::optional<Descriptor> parse(std::string_view sddl) {
    Descriptor descriptor;
    std::size_t position = nextPart(sddl, 0);
    // The text must begin with a part; leading characters, or empty text, for which nextPart finds
    // nothing, are refused.
    if (position != 0) {
        return std::nullopt;
    }
    while (position != std::string_view::npos) {
        const char part = sddl[position];
        const std::size_t next = nextPart(sddl, position + 2);
        // Skips the letter and its colon. In "O:BAD:..." position is 0 and next is 4, so the body
        // has 4 - 0 - 2 = 2 characters, "BA". The last part runs to the end of the text.
        const std::string_view body =
            sddl.substr(position + 2, next == std::string_view::npos ? next : next - position - 2);
        // Group and SACL parts are stepped over without being read, so a mistake inside them does
        // not fail the parse.
        if (part == 'O') {
            descriptor.owner = parseSid(body);
            if (!descriptor.owner) {
                return std::nullopt;
            }
        } else if (part == 'D' && !parseDacl(body, descriptor)) {
            return std::nullopt;
        }
        position = next;
    }
    return descriptor;
}

// Adds up the entries whose SID the holds callback accepts. The callback decides on group
// membership, and it receives SIDs in the form parseSid gives, such as "BU". Rights that come from
// owning the file are not added.
std::uint32_t granted(const Descriptor& descriptor,
                      const std::function<bool(const std::string& sid)>& holds) {
    if (!descriptor.hasDacl) {
        return rights::FileAllAccess;
    }
    std::uint32_t allowed = 0;
    std::uint32_t denied = 0;
    for (const Ace& ace : descriptor.aces) {
        // Inherit-only entries act on children, not on the object itself.
        if (ace.inheritOnly || !holds(ace.sid)) {
            continue;
        }
        (ace.allows ? allowed : denied) |= ace.mask;
    }
    // A refusal wins wherever it stands in the list: 0x120089 allowed with 0x1 denied leaves
    // 0x120088.
    return allowed & ~denied;
}

// Returns the first reason found as a French clause, or nullopt when no check finds one. The owner
// comes first because an owner can rewrite the DACL whatever its entries say.
std::optional<std::string> whyAStandardUserMayChange(const Descriptor& descriptor) {
    if (!descriptor.owner) {
        return std::string("son propriétaire est inconnu");
    }
    if (!isTrusted(*descriptor.owner)) {
        return "son propriétaire, " + accountName(*descriptor.owner) +
               ", peut en changer les droits";
    }
    if (!descriptor.hasDacl) {
        return std::string(
            "il n'a aucune liste de contrôle d'accès: tout le monde peut le modifier");
    }
    for (const Ace& ace : descriptor.aces) {
        // One changing right is enough. Refusals are not weighed against it, so an allowing entry
        // is reported even where granted() would cancel it.
        if (ace.allows && !ace.inheritOnly && !isTrusted(ace.sid) &&
            (ace.mask & rights::AnyChange) != 0) {
            return "« " + accountName(ace.sid) + " » peut le modifier";
        }
    }
    return std::nullopt;
}

std::string accountName(const std::string& sid) {
    static const std::map<std::string_view, std::string_view> names = {
        {"SY", "SYSTEM"},
        {"BA", "Administrateurs"},
        {"BU", "Utilisateurs"},
        {"AU", "Utilisateurs authentifiés"},
        {"WD", "Tout le monde"},
        {"IU", "INTERACTIF"},
        {"CO", "CREATEUR PROPRIETAIRE"},
        {"BG", "Invités"},
        {"PU", "Utilisateurs avec pouvoir"},
        {TrustedInstaller, "TrustedInstaller"}};
    // An account without a name here is shown as its alias or SID: "LS" stays "LS".
    const auto name = names.find(sid);
    return name != names.end() ? std::string(name->second) : sid;
}

} // namespace platform::security
