// Stand-in for icacls.exe: only `icacls <folder> /grant <account>:(OI)(CI)F /T /Q`.
// The grants are kept in <sim root>/acl/grants.json, by folder.
#include "platform/sim/sim_paths.h"
#include "stand_in_tool.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <regex>

namespace {

// Windows translates the names of its built-in groups, so the English and the French forms are
// both accepted. The comparison is exact, including case.
const std::vector<std::string> knownAccounts = {"SYSTEM", "Administrators", "Administrateurs",
                                                "Users", "Utilisateurs"};

bool isKnownAccount(const sim::SimRoot& machine, const std::string& account) {
    return account == machine.userName() ||
           std::find(knownAccounts.begin(), knownAccounts.end(), account) != knownAccounts.end();
}

// A path that can't be mapped to the host counts as no folder, just like one that doesn't exist,
// so the caller has a single case to handle.
bool isFolder(const sim::SimRoot& machine, const std::string& windowsPath) {
    try {
        std::error_code ec;
        return std::filesystem::is_directory(sim::SimPaths(machine).toHost(windowsPath), ec);
    } catch (const std::invalid_argument&) {
        return false;
    }
}

// Adds to the grants already kept instead of replacing them. The key is the folder as typed, so
// two spellings of one path get separate entries.
void recordGrant(const sim::SimRoot& machine, const std::string& folder, const std::string& account,
                 const std::string& rights) {
    const auto file = machine.folder() / "acl" / "grants.json";
    nlohmann::json grants = std::filesystem::exists(file)
                                ? nlohmann::json::parse(sim::readWholeFile(file))
                                : nlohmann::json::object();
    // For a folder seen for the first time, the index creates a null value, which push_back turns
    // into an array. Granting the same rights twice therefore leaves two entries.
    grants[folder].push_back({{"account", account}, {"rights", rights}});
    sim::writeFileAtomically(file, grants.dump(2));
}

} // namespace

int main(int argc, char** argv) {
    const sim::ToolInvocation call = sim::startTool("icacls", argc, argv);
    const auto& args = call.arguments;
    static const std::regex grantPattern(R"(^(.+):(\(OI\)\(CI\)F)$)");
    std::smatch grant;
    // The count is tested first, which makes the indexes after it valid. For
    // "Utilisateurs:(OI)(CI)F", grant[1] is "Utilisateurs" and grant[2] is "(OI)(CI)F". The match
    // points into args[2], so that string must outlive it.
    if (args.size() != 5 || args[1] != "/grant" ||
        !std::regex_match(args[2], grant, grantPattern) || args[3] != "/T" || args[4] != "/Q") {
        return sim::refuse("icacls",
                           "forme non reconnue par l'icacls simulé "
                           "(attendue: icacls <dossier> /grant <compte>:(OI)(CI)F /T /Q)",
                           87);
    }
    const std::string& folder = args[0];
    const std::string account = grant[1];
    // The checks run in the order folder, account, administrator, and the first that fails decides
    // the exit code: 2, 1 or 5. All come before recordGrant, so a refused call leaves the file
    // untouched.
    if (!isFolder(call.machine, folder)) {
        std::cerr << folder << ": Le fichier spécifié est introuvable.\n";
        std::cout << "Traitement réussi de 0 fichiers ; échec du traitement de 1 fichiers\n";
        return 2;
    }
    if (!isKnownAccount(call.machine, account)) {
        std::cerr << account
                  << ": Le mappage entre les noms de compte et les ID de sécurité n'a pas été "
                     "effectué.\n";
        std::cout << "Traitement réussi de 0 fichiers ; échec du traitement de 1 fichiers\n";
        return 1;
    }
    if (!call.machine.isAdministrator()) {
        std::cerr << folder << ": Accès refusé.\n";
        std::cout << "Traitement réussi de 0 fichiers ; échec du traitement de 1 fichiers\n";
        return 5;
    }
    recordGrant(call.machine, folder, account, grant[2]);
    std::cout << "Traitement réussi de 1 fichiers ; échec du traitement de 0 fichiers\n";
    return 0;
}
