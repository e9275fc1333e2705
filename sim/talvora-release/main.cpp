// Fills the simulated world's release store, and lists or changes the
// machine's uninstall registry.
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "platform/sim/sim_root.h"
#include "store_publisher.h"
#include "uninstall_listing.h"
#include "uninstall_registry.h"

namespace {

const char* usage = R"(talvora-release [--root DOSSIER] COMMANDE

  publish --store DOSSIER --base-url URL --api-exe FICHIER [--version VERSION]
        publie, pour Sage 10 et 11, latest.json et l'archive de la version
        (1.4.0 par défaut) contenant FICHIER comme Quorvel.exe, puis les
        installateurs Objets Métiers 9, 10 et 11 avec leur fichier .sha256
  uninstall list
        affiche les programmes Sage 100 de la machine comme PowerShell
  uninstall add CLE NOM VERSION [--wow64]
        inscrit un programme dans le registre de désinstallation
  uninstall remove CLE [--wow64]
        retire un programme du registre de désinstallation
)";

int fail(const std::string& message) {
    std::cerr << "talvora-release: " << message << '\n';
    return 1;
}

std::map<std::string, std::string> options(const std::vector<std::string>& args, std::size_t from) {
    std::map<std::string, std::string> values;
    for (std::size_t i = from; i + 1 < args.size(); i += 2) {
        values[args[i]] = args[i + 1];
    }
    return values;
}

int publish(const std::vector<std::string>& args) {
    auto values = options(args, 1);
    if (!values.contains("--store") || !values.contains("--base-url") || !values.contains("--api-exe")) {
        std::cerr << usage;
        return 2;
    }
    const std::string version = values.contains("--version") ? values["--version"] : "1.4.0";
    const std::string serviceProgram = sim::readWholeFile(values["--api-exe"]);
    for (const int sageMajor : {10, 11}) {
        const auto descriptor = sim::publishApiRelease(values["--store"], values["--base-url"], sageMajor, version,
                                                       sim::apiReleaseFiles(serviceProgram, sageMajor, version));
        std::cout << "Sage " << sageMajor << ": " << descriptor["downloadUrl"].get<std::string>() << '\n';
    }
    sim::publishObjetsMetiersInstallers(values["--store"], sim::readWholeFile(TALVORA_INSTALLER_PROGRAM));
    std::cout << "Installateurs Objets Métiers 9, 10 et 11 publiés\n";
    return 0;
}

int uninstall(const sim::SimRoot& root, const std::vector<std::string>& args) {
    const sim::UninstallRegistry registry(root);
    const bool wow64 = args.back() == "--wow64";
    const auto view = wow64 ? sim::RegistryView::Wow6432 : sim::RegistryView::Native;
    const std::size_t count = args.size() - (wow64 ? 1 : 0);
    if (args[1] == "list" && count == 2) {
        std::cout << sim::uninstallListingOutput(registry);
        return 0;
    }
    if (args[1] == "add" && count == 5) {
        registry.set(view, args[2], {{"DisplayName", args[3]}, {"DisplayVersion", args[4]}});
        return 0;
    }
    if (args[1] == "remove" && count == 3) {
        registry.remove(view, args[2]);
        return 0;
    }
    std::cerr << usage;
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::optional<sim::SimRoot> root;
    if (args.size() >= 2 && args[0] == "--root") {
        root.emplace(args[1]);
        args.erase(args.begin(), args.begin() + 2);
    } else {
        root.emplace(sim::SimRoot::fromEnvironment());
    }
    try {
        if (!args.empty() && args[0] == "publish") {
            return publish(args);
        }
        if (args.size() >= 2 && args[0] == "uninstall") {
            return uninstall(*root, args);
        }
        std::cerr << usage;
        return 2;
    } catch (const std::exception& error) {
        return fail(error.what());
    }
}
