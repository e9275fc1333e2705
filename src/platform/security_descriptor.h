#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Windows security descriptors in their text form (SDDL), as far as the
// manager reads and writes them for files and folders: the owner and the
// DACL's allow and deny entries. Both backends speak it: Windows converts its
// descriptors to and from it, the simulated machine keeps it as it is.
namespace platform::security {

// File rights (winnt.h).
namespace rights {
constexpr std::uint32_t ReadData = 0x1;       // also: list a folder
constexpr std::uint32_t WriteData = 0x2;      // also: add a file to a folder
constexpr std::uint32_t AppendData = 0x4;     // also: add a subfolder
constexpr std::uint32_t DeleteChild = 0x40;   // delete or rename what a folder holds
constexpr std::uint32_t Delete = 0x10000;     // delete or rename the entry itself
constexpr std::uint32_t WriteDac = 0x40000;   // change its DACL
constexpr std::uint32_t WriteOwner = 0x80000; // take it over
constexpr std::uint32_t FileAllAccess = 0x1F01FF;
// What lets someone change or replace an entry, or what a folder holds.
constexpr std::uint32_t AnyChange =
    WriteData | AppendData | DeleteChild | Delete | WriteDac | WriteOwner;
} // namespace rights

// Well-known SIDs, written as SDDL writes them.
constexpr std::string_view System = "SY";
constexpr std::string_view Administrators = "BA";
constexpr std::string_view Users = "BU";
constexpr std::string_view AuthenticatedUsers = "AU";
constexpr std::string_view Everyone = "WD";
constexpr std::string_view TrustedInstaller =
    "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// Full control for SYSTEM and Administrators alone, nothing inherited from
// the parent: a non-elevated process, whose token holds Administrators for
// denial only, may neither open the file nor change it.
constexpr std::string_view AdministratorsOnlyFileDacl = "D:P(A;;FA;;;SY)(A;;FA;;;BA)";
// The same for a folder, inherited by everything created in it.
constexpr std::string_view AdministratorsOnlyFolderDacl = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

struct Ace {
    bool allows = true;
    bool inheritOnly = false; // applies to children only, not to the entry itself
    bool inheritable = false; // given to files or folders created inside
    std::uint32_t mask = 0;   // generic rights already mapped to file rights
    std::string sid;          // an SDDL alias ("BA") or a SID ("S-1-5-21-...")
};

struct Descriptor {
    std::optional<std::string> owner;
    bool hasDacl = false;     // no DACL at all (or a null one) grants everyone everything
    bool isProtected = false; // "P": inherits nothing from its folder
    std::vector<Ace> aces;
};

// Nothing when the text is not a descriptor this reader understands; callers
// that decide about trust treat that as a refusal.
std::optional<Descriptor> parse(std::string_view sddl);

// The rights the descriptor gives to a holder of the SIDs that `holds`
// accepts: what its allow entries grant, less what its deny entries refuse
// (Windows' result for a DACL in canonical order). Entries that apply only to
// children are left out.
std::uint32_t granted(const Descriptor& descriptor,
                      const std::function<bool(const std::string& sid)>& holds);

// Why a standard user could change or replace the entry (in French), or
// nothing when only SYSTEM, Administrators and TrustedInstaller may: its
// owner, who may always rewrite its DACL, and every allow entry are checked.
std::optional<std::string> whyAStandardUserMayChange(const Descriptor& descriptor);

// The French name of a well-known SID, for messages; the SID itself otherwise.
std::string accountName(const std::string& sid);

} // namespace platform::security
