/*
 * Answers one known PowerShell script without running it. The script is recognised by its exact
 * text, and its output is then built from the registry's entries: filtered by display name, kept
 * in the registry's order and laid out by hand. The text is assembled here and not with dump()
 * because the spacing, line ends and escapes of Windows PowerShell differ from those of the JSON
 * library.
 */
#include "uninstall_listing.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace sim {
namespace {

// The script exactly as the manager sends it; anything else is not this script.
const char* const listingScript =
    "$items = Get-ItemProperty "
    "HKLM:\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\*,"
    "HKLM:\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\* |\n"
    "Where-Object { $_.DisplayName -like \"*Sage 100*\" } |\n"
    "Select-Object DisplayName, DisplayVersion\n"
    "\n"
    "if ($items -eq $null) {\n"
    "    @() | ConvertTo-Json -Depth 2\n"
    "} elseif ($items -isnot [System.Array]) {\n"
    "    @($items) | ConvertTo-Json -Depth 2\n"
    "} else {\n"
    "    $items | ConvertTo-Json -Depth 2\n"
    "}\n";

// For the output only; the script's own lines end with a bare line feed.
const char* const newline = "\r\n";

// Does the work of -like "*Sage 100*", which ignores case: "SAGE 100c" is lowered to "sage 100c"
// and matches. An entry whose DisplayName is missing or not a string is left out.
bool matchesSage100(const nlohmann::json& values) {
    const auto name = values.find("DisplayName");
    if (name == values.end() || !name->is_string()) {
        return false;
    }
    std::string lowered = name->get<std::string>();
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered.find("sage 100") != std::string::npos;
}

// Windows PowerShell's serializer escapes HTML-sensitive characters too.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char raw : text) {
        // Bytes of a UTF-8 sequence are 0x80 or more and pass through unchanged. As a signed char
        // they would be negative and count as control characters below.
        const auto c = static_cast<unsigned char>(raw);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == '\'' || c == '<' || c == '>' || c == '&') {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += raw;
            }
        }
    }
    return out + "\"";
}

std::string valueText(const nlohmann::json& values, const char* name) {
    const auto found = values.find(name);
    // A program without a DisplayVersion still gets the property, printed as null.
    if (found == values.end() || found->is_null()) {
        return "null";
    }
    return found->is_string() ? quoted(found->get<std::string>()) : found->dump();
}

std::string objectText(const nlohmann::json& values, const std::string& indent) {
    // Two spaces follow each colon, as Windows PowerShell prints them. The last line has no line
    // end, so that the caller can put a comma after the brace.
    return indent + "{" + newline + indent +
           "    \"DisplayName\":  " + valueText(values, "DisplayName") + "," + newline + indent +
           "    \"DisplayVersion\":  " + valueText(values, "DisplayVersion") + newline + indent +
           "}";
}

} // namespace

bool isUninstallListingScript(const std::string& script) {
    return script == listingScript;
}

std::string uninstallListingOutput(const UninstallRegistry& registry) {
    std::vector<nlohmann::json> matching;
    for (const UninstallEntry& entry : registry.entries()) {
        if (matchesSage100(entry.values)) {
            matching.push_back(entry.values);
        }
    }
    if (matching.empty()) {
        return {};
    }
    if (matching.size() == 1) {
        return objectText(matching.front(), "") + newline;
    }
    std::string out = std::string("[") + newline;
    for (std::size_t i = 0; i < matching.size(); ++i) {
        out += objectText(matching[i], "    ");
        // Between objects only: of two, the first gets a comma and the second none.
        out += i + 1 < matching.size() ? "," : "";
        out += newline;
    }
    return out + "]" + newline;
}

} // namespace sim
