// Stand-in for net.exe: only `net session`, which succeeds for an administrator
// and fails with system error 5 for anyone else.
#include "stand_in_tool.h"

#include <iostream>

int main(int argc, char** argv) {
    const sim::ToolInvocation call = sim::startTool("net", argc, argv);
    if (call.arguments != std::vector<std::string>{"session"}) {
        return sim::refuse("net",
                           "commande non reconnue par le net simulé (seul « net session » l'est)");
    }
    if (!call.machine.isAdministrator()) {
        std::cerr << "Erreur système 5.\n\nAccès refusé.\n\n";
        return 2;
    }
    std::cout << "Il n'y a aucune entrée dans la liste.\n\n";
    return 0;
}
