// The firewall scripts of the manager: whether its rule exists, the rule's
// ports, the update of those ports and the creation of the rule.
#include "firewall_rules.h"
#include "recognised_scripts.h"

#include <iostream>
#include <regex>

namespace powershell {
namespace {

// Leaves out the characters that would end or expand a double-quoted PowerShell string, so the
// captured text is the literal name. It is the first group of each pattern below.
const std::string name = R"(([^"`$\n]+))";
// The inner group doesn't capture, which keeps the whole list as group 2. Five digits at most also
// keep each number, up to 99999, within the range of stoi.
const std::string portList = R"(([0-9]{1,5}(?:,[0-9]{1,5})*))";

// The patterns are built from the two strings above, which must stay ahead of them to be
// initialised first. They are matched against the whole script, so a change of spacing or line
// breaks in the manager's script has to be repeated here.
const std::regex existsScript(
    R"(\$rule = Get-NetFirewallRule -DisplayName ")" + name +
    R"(" -ErrorAction SilentlyContinue; if \(\$rule\) \{ exit 0 \} else \{ exit 1 \})");
const std::regex portsScript(R"(\$rule = Get-NetFirewallRule -DisplayName ")" + name +
                             "\" -ErrorAction SilentlyContinue\n"
                             "if \\(\\$rule\\) \\{\n"
                             "  \\$filter = \\$rule \\| Get-NetFirewallPortFilter\n"
                             "  \\$ports = \\$filter\\.LocalPort\n"
                             "  Write-Output \\(\\$ports -join \",\"\\)\n"
                             "\\} else \\{\n"
                             "  Write-Output \"\"\n"
                             "\\}\n");
const std::regex updateScript("Set-NetFirewallRule `\n  -DisplayName \"" + name +
                              "\" `\n  -LocalPort " + portList + "\n");
const std::regex creationScript("New-NetFirewallRule `\n  -DisplayName \"" + name +
                                "\" `\n  -Direction Inbound `\n  -Protocol TCP `\n  -LocalPort " +
                                portList +
                                " `\n  -Action Allow `\n  -Profile Any `\n  -Enabled True\n");

// Expects text that portList has matched; an empty piece would make stoi throw. For "8080,443" the
// first comma is at 4 and gives 8080, then start is 5, no comma is left and the size, 8, ends the
// piece 443; start becomes 9 and the loop stops. One port out of range, such as 0 or 70000,
// rejects the whole list.
std::optional<std::vector<std::string>> parsePorts(const std::string& text) {
    std::vector<std::string> ports;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string port = text.substr(start, comma - start);
        const int value = std::stoi(port);
        if (value < 1 || value > 65535) {
            return std::nullopt;
        }
        // Writing the number back drops leading zeros, so "00080" is stored as "80".
        ports.push_back(std::to_string(value));
        start = comma + 1;
    }
    return ports;
}

std::string joined(const std::vector<std::string>& pieces) {
    std::string text;
    for (const auto& piece : pieces) {
        // The comma depends on the text so far, so the first piece gets none and an empty list
        // gives an empty string.
        text += (text.empty() ? "" : ",") + piece;
    }
    return text;
}

// Returns the exit code 1 so that callers can report and end in one statement.
int cmdletError(const std::string& cmdlet, const std::string& message) {
    std::cerr << cmdlet << " : " << message << "\n";
    return 1;
}

int invalidPorts(const std::string& cmdlet) {
    return cmdletError(cmdlet, "Impossible de valider l'argument sur le paramètre « LocalPort ». "
                               "Le port doit être compris entre 1 et 65535.");
}

// Ports, existence of the rule and administrator rights are checked in this order, which decides
// the message when several are wrong. The file is saved only after all three.
int updatePorts(const sim::SimRoot& machine, const std::string& displayName,
                const std::string& portText) {
    const auto ports = parsePorts(portText);
    if (!ports) {
        return invalidPorts("Set-NetFirewallRule");
    }
    nlohmann::json rules = loadFirewallRules(machine);
    if (!hasRule(rules, displayName)) {
        return cmdletError("Set-NetFirewallRule",
                           "Aucun objet MSFT_NetFirewallRule trouvé avec la propriété "
                           "« DisplayName » égale à « " +
                               displayName + " ».");
    }
    if (!machine.isAdministrator()) {
        return cmdletError("Set-NetFirewallRule", "Accès refusé.");
    }
    // Several rules may share the display name, and each of them gets the new list in place of its
    // old one.
    for (auto& rule : rules) {
        if (rule.value("displayName", "") == displayName) {
            rule["localPort"] = *ports;
        }
    }
    saveFirewallRules(machine, rules);
    return 0;
}

int createRule(const sim::SimRoot& machine, const std::string& displayName,
               const std::string& portText) {
    const auto ports = parsePorts(portText);
    if (!ports) {
        return invalidPorts("New-NetFirewallRule");
    }
    if (!machine.isAdministrator()) {
        return cmdletError("New-NetFirewallRule", "Accès refusé.");
    }
    // Windows keeps rules apart by an internal name, so a second rule with the
    // same display name is created beside the first.
    nlohmann::json rules = loadFirewallRules(machine);
    rules.push_back({{"displayName", displayName},
                     {"direction", "Inbound"},
                     {"protocol", "TCP"},
                     {"localPort", *ports},
                     {"action", "Allow"},
                     {"profile", "Any"},
                     {"enabled", true}});
    saveFirewallRules(machine, rules);
    std::cout << "\nDisplayName : " << displayName
              << "\nEnabled     : True\nDirection   : Inbound\n"
              << "Action      : Allow\nProfile     : Any\n\n";
    return 0;
}

} // namespace

// An empty result means that the script is not one of these and lets the next handler try. A
// recognised script that fails returns its code instead, so 1 is still an answer.
std::optional<int> runFirewallScript(const PowerShellCall& call) {
    // The script needs a name of its own, because match keeps positions inside it.
    const auto script = call.scriptAfter({"-NoProfile", "-NonInteractive", "-Command"});
    if (!script) {
        return std::nullopt;
    }
    std::smatch match;
    if (std::regex_match(*script, match, existsScript)) {
        // Follows the script's own exit codes: 0 when the rule exists, 1 when it doesn't.
        return hasRule(loadFirewallRules(call.machine), match[1]) ? 0 : 1;
    }
    if (std::regex_match(*script, match, portsScript)) {
        // Without a matching rule this prints an empty line, as the script's else branch does. Two
        // rules of the same name, with ports 8080 and 443, print "8080,443".
        std::cout << joined(rulePorts(loadFirewallRules(call.machine), match[1])) << "\n";
        return 0;
    }
    if (std::regex_match(*script, match, updateScript)) {
        return updatePorts(call.machine, match[1], match[2]);
    }
    if (std::regex_match(*script, match, creationScript)) {
        return createRule(call.machine, match[1], match[2]);
    }
    return std::nullopt;
}

} // namespace powershell
