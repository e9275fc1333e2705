// Stand-in for whoami.exe: only `whoami /priv`, listing the privileges of an
// elevated administrator or of a standard user as Windows prints them.
#include "stand_in_tool.h"

#include <iostream>
#include <utility>

namespace {

using Privilege = std::pair<const char*, const char*>;

// Rows print in the order listed here. A name may have at most 30 characters, the width main pads
// it to; the longest one, SeIncreaseWorkingSetPrivilege, has 29.
const std::vector<Privilege> standardUserPrivileges = {
    {"SeShutdownPrivilege", "Arrêter le système"},
    {"SeChangeNotifyPrivilege", "Contourner la vérification de parcours"},
    {"SeUndockPrivilege", "Retirer l'ordinateur de la station d'accueil"},
    {"SeIncreaseWorkingSetPrivilege", "Augmenter une plage de travail de processus"},
    {"SeTimeZonePrivilege", "Changer le fuseau horaire"},
};

// Not a superset of the standard user's list: SeUndockPrivilege is in that one only.
const std::vector<Privilege> administratorPrivileges = {
    {"SeIncreaseQuotaPrivilege", "Ajuster les quotas de mémoire pour un processus"},
    {"SeSecurityPrivilege", "Gérer le journal d'audit et de sécurité"},
    {"SeTakeOwnershipPrivilege", "Prendre possession de fichiers ou d'autres objets"},
    {"SeLoadDriverPrivilege", "Charger et décharger les pilotes de périphériques"},
    {"SeBackupPrivilege", "Sauvegarder les fichiers et les répertoires"},
    {"SeRestorePrivilege", "Restaurer les fichiers et les répertoires"},
    {"SeShutdownPrivilege", "Arrêter le système"},
    {"SeDebugPrivilege", "Déboguer les programmes"},
    {"SeChangeNotifyPrivilege", "Contourner la vérification de parcours"},
    {"SeIncreaseWorkingSetPrivilege", "Augmenter une plage de travail de processus"},
    {"SeTimeZonePrivilege", "Changer le fuseau horaire"},
};

} // namespace

int main(int argc, char** argv) {
    // Ends the process itself when no machine is named, so the code below can rely on
    // call.machine.
    const sim::ToolInvocation call = sim::startTool("whoami", argc, argv);
    // Compares the whole vector: no argument, another case such as "/PRIV" or an extra argument
    // after "/priv" are all refused.
    if (call.arguments != std::vector<std::string>{"/priv"}) {
        return sim::refuse("whoami",
                           "argument non reconnu par le whoami simulé (seul « /priv » l'est)");
    }
    // Both operands are const vectors, so the reference binds to the chosen table and nothing is
    // copied.
    const auto& privileges =
        call.machine.isAdministrator() ? administratorPrivileges : standardUserPrivileges;
    std::cout
        << "\nINFORMATIONS DE PRIVILÈGES\n--------------------------\n\n"
        << "Nom de privilège              Description                                    État\n"
        << "============================= ============================================== "
           "=========\n";
    for (const auto& [name, description] : privileges) {
        // SeShutdownPrivilege has 19 characters and gets 11 spaces. With a name longer than 30 the
        // unsigned subtraction would wrap round to a huge count and the std::string constructor
        // would throw.
        std::cout << name << std::string(30 - std::string(name).size(), ' ') << description
                  << "  Désactivé\n";
    }
    return 0;
}
