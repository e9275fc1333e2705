// Fills the simulated world's release store, and lists or changes the
// machine's uninstall registry.
#include "manager_publisher.h"
#include "platform/sim/sim_root.h"
#include "release_world.h"
#include "store_publisher.h"
#include "uninstall_listing.h"
#include "uninstall_registry.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const char* usage = R"(talvora-release [--root DOSSIER] COMMANDE

  publish [--store DOSSIER] [--base-url URL] [--api-exe FICHIER] [--version VERSION]
        [--expires DATE]
        publie, pour Sage 10 et 11, latest.json et l'archive de la version
        (1.4.0 par défaut) contenant FICHIER (l'API simulée par défaut) comme
        Quorvel.exe, puis les installateurs Objets Métiers 9, 10 et 11 et leur
        manifeste, latest.json et le manifeste signés avec la clé du monde
        (<racine>/world/signing, créée au premier besoin). Par défaut, le
        magasin est <racine>/world/store
        et l'adresse celle que le serveur du monde a annoncée
        (releaseStoreBaseUrl de <racine>/world/config.json).
  publish-manager --version VERSION [--mandatory] [--notes TEXTE] [--minimum VERSION]
        [--store DOSSIER] [--base-url URL] [--expires DATE]
        publie une version du gestionnaire (Talvora Manager construit ici,
        marqué de ce numéro de version) dans releases/manager/app : le paquet
        talvora-manager-VERSION.zip et l'index app-archive.json, signés avec la
        clé du monde. --mandatory : installée sans demander ; --minimum : la
        plus ancienne version qui peut y passer directement (0.0.0 par défaut).

  --expires DATE : jusqu'à quand les fichiers signés (latest.json, manifeste,
        index) restent valables, date ISO 8601 avec son fuseau
        (2030-01-31T00:00:00Z) ; 30 jours après la publication par défaut. Une
        date passée montre un magasin qui n'est plus tenu à jour.
  install-manager [--version VERSION]
        installe le gestionnaire (1.0.0 par défaut) dans
        C:\Program Files\Talvora Manager\TalvoraManager.exe
  installer-exit-code CODE
        code de sortie de l'installateur Objets Métiers (0: il réussit)
  uninstall list
        affiche les programmes Sage 100 de la machine comme PowerShell
  uninstall add CLE NOM VERSION [--wow64]
        inscrit un programme dans le registre de désinstallation
  uninstall remove CLE [--wow64]
        retire un programme du registre de désinstallation
)";

// Sends the message to standard error under the program's name and returns 1, so that a command
// can end with "return fail(...)". Status 2 is kept for a command line that matches no command and
// gets the usage text.
int fail(const std::string& message) {
    std::cerr << "talvora-release: " << message << '\n';
    return 1;
}

// Reads the arguments from index `from` as name and value pairs. Names aren't checked: one that no
// command looks up has no effect, and a name given twice keeps its last value. With publish
// --version 1.5.0 --store and `from` 1, the pass at 1 stores the version; the next would start at
// 3, where 4 < 4 fails, so the lone --store is left out and gets its default.
std::map<std::string, std::string> options(const std::vector<std::string>& args, std::size_t from) {
    std::map<std::string, std::string> values;
    for (std::size_t i = from; i + 1 < args.size(); i += 2) {
        values[args[i]] = args[i + 1];
    }
    return values;
}

// The --expires option, checked as the manager reads it: a date-time with its offset.
std::string expiryOption(std::map<std::string, std::string>& values) {
    if (!values.contains("--expires")) {
        return sim::defaultExpiry();
    }
    // The presence test above has to come first, because operator[] on the map would add an empty
    // entry for a missing option.
    const std::string& expires = values["--expires"];
    // An offset such as +02:00 takes six characters, so its sign stands six from the end: in
    // 2030-01-31T00:00:00+02:00, 25 characters long, that is index 19. The length is tested before
    // the subtraction, which would wrap around on a shorter text.
    const bool hasOffset =
        expires.ends_with('Z') || (expires.size() > 6 && (expires[expires.size() - 6] == '+' ||
                                                          expires[expires.size() - 6] == '-'));
    // Twenty is the length of the shortest accepted form, 2030-01-31T00:00:00Z, and testing it
    // first makes index 10 valid. It also refuses a bare 2030-01-31, whose dash at index 4 passes
    // for an offset sign above. Only the shape is checked here, not the digits.
    if (expires.size() < 20 || expires[10] != 'T' || !hasOffset) {
        throw std::runtime_error("--expires attend une date ISO 8601 avec son fuseau, par exemple "
                                 "2030-01-31T00:00:00Z");
    }
    return expires;
}

// Settles the address, the expiry, the API program and the signing key before the first release is
// published, so that a failure in one of these leaves the store as it was. Defaults go in with
// try_emplace, which keeps a value given on the command line.
int publish(const sim::SimRoot& root, const std::vector<std::string>& args) {
    auto values = options(args, 1);
    values.try_emplace("--store", sim::releaseStoreFolder(root).string());
    values.try_emplace("--api-exe", TALVORA_QUORVEL_API_PROGRAM);
    if (!values.contains("--base-url")) {
        // A missing key comes back as a JSON null, which fails the is_string test like a value of
        // another type. The configuration is read only without --base-url, so a given address
        // needs no announcement from the world server.
        const nlohmann::json announced =
            sim::worldConfig(root).value("releaseStoreBaseUrl", nlohmann::json());
        if (!announced.is_string()) {
            return fail(
                "aucune adresse de magasin: démarrez talvora-world-server ou passez --base-url");
        }
        values["--base-url"] = announced.get<std::string>();
    }
    const std::string version = values.contains("--version") ? values["--version"] : "1.4.0";
    const std::string expires = expiryOption(values);
    const std::string serviceProgram = sim::readWholeFile(values["--api-exe"]);
    const sim::WorldSigningKey key = sim::WorldSigningKey::ensure(sim::worldFolder(root));
    // Both Sage versions get the same program, version number, key and expiry; the major number is
    // what tells the two releases apart.
    for (const int sageMajor : {10, 11}) {
        const auto descriptor = sim::publishApiRelease(
            values["--store"], values["--base-url"], sageMajor, version,
            sim::apiReleaseFiles(serviceProgram, sageMajor, version), key, expires);
        std::cout << "Sage " << sageMajor << ": " << descriptor["downloadUrl"].get<std::string>()
                  << '\n';
    }
    sim::publishObjetsMetiersInstallers(
        values["--store"], sim::readWholeFile(TALVORA_INSTALLER_PROGRAM), key, expires);
    std::cout << "Installateurs Objets Métiers 9, 10 et 11 publiés\n";
    return 0;
}

// Prefers --base-url, then the address announced in the world's configuration, and returns nullopt
// when there is neither, which the caller turns into its error message.
std::optional<std::string> storeAddress(const sim::SimRoot& root,
                                        std::map<std::string, std::string>& values) {
    if (values.contains("--base-url")) {
        return values["--base-url"];
    }
    const nlohmann::json announced =
        sim::worldConfig(root).value("releaseStoreBaseUrl", nlohmann::json());
    if (!announced.is_string()) {
        return std::nullopt;
    }
    return announced.get<std::string>();
}

// Takes its arguments by value because it removes --mandatory from them before they are read as
// pairs.
int publishManager(const sim::SimRoot& root, std::vector<std::string> args) {
    sim::ManagerReleaseEntry entry;
    // This flag has no value, so it must go before options() runs. Left in, --mandatory --version
    // 1.2.0 would be paired as --mandatory with --version, and the number would be dropped.
    if (const auto flag = std::find(args.begin(), args.end(), "--mandatory"); flag != args.end()) {
        entry.mandatory = true;
        args.erase(flag);
    }
    auto values = options(args, 1);
    values.try_emplace("--store", sim::releaseStoreFolder(root).string());
    const std::optional<std::string> baseUrl = storeAddress(root, values);
    if (!baseUrl) {
        return fail(
            "aucune adresse de magasin: démarrez talvora-world-server ou passez --base-url");
    }
    if (!values.contains("--version")) {
        return fail("--version est obligatoire");
    }
    // Set before the notes and the build, which both use it: without --notes, version 1.2.0 gets a
    // sentence that starts with "Version 1.2.0".
    entry.version = values["--version"];
    entry.notes = values.contains("--notes")
                      ? values["--notes"]
                      : "Version " + entry.version + " : corrections et améliorations.";
    if (values.contains("--minimum")) {
        entry.minimumVersion = values["--minimum"];
    }
    const std::string build =
        sim::managerBuild(sim::readWholeFile(TALVORA_MANAGER_PROGRAM), entry.version);
    // C++ leaves the order of these arguments open, but all are evaluated before the call. A
    // refused --expires therefore throws before anything is published, though the signing key may
    // already have been created.
    sim::publishManagerRelease(values["--store"], *baseUrl, entry, sim::managerPackageFiles(build),
                               sim::WorldSigningKey::ensure(sim::worldFolder(root)),
                               expiryOption(values));
    std::cout << "Talvora Manager " << entry.version << (entry.mandatory ? " (obligatoire)" : "")
              << " publié: " << *baseUrl << "/releases/manager/app/app-archive.json\n";
    return 0;
}

int installManager(const sim::SimRoot& root, const std::vector<std::string>& args) {
    auto values = options(args, 1);
    const std::string version = values.contains("--version") ? values["--version"] : "1.0.0";
    sim::installManager(root,
                        sim::managerBuild(sim::readWholeFile(TALVORA_MANAGER_PROGRAM), version));
    std::cout << "Talvora Manager " << version << " installé dans " << sim::managerInstallFolder
              << '\n';
    return 0;
}

// Needs at least two arguments, which main checks before calling, since args.back() and args[1]
// are read without a test.
int uninstall(const sim::SimRoot& root, const std::vector<std::string>& args) {
    const sim::UninstallRegistry registry(root);
    // The flag counts only as the last argument. It is taken off the count so that one test serves
    // both forms: uninstall add with its three values and --wow64 has six arguments, and 6 - 1
    // gives the 5 expected below.
    const bool wow64 = args.back() == "--wow64";
    const auto view = wow64 ? sim::RegistryView::Wow6432 : sim::RegistryView::Native;
    const std::size_t count = args.size() - (wow64 ? 1 : 0);
    // The listing is made from the registry as a whole, so --wow64 is accepted here but doesn't
    // change what is printed.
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
    // Comes before the dispatch, which expects the command itself at args[0].
    const sim::SimRoot root = sim::SimRoot::fromArguments(args);
    try {
        if (!args.empty() && args[0] == "publish") {
            return publish(root, args);
        }
        if (!args.empty() && args[0] == "publish-manager") {
            return publishManager(root, args);
        }
        if (!args.empty() && args[0] == "install-manager") {
            return installManager(root, args);
        }
        // Takes exactly one value. std::stoi throws when the text doesn't start with a number or
        // is out of range, and the handler below turns that into a message and status 1.
        if (args.size() == 2 && args[0] == "installer-exit-code") {
            sim::setWorldConfig(root, "objetsMetiersInstallerExitCode", std::stoi(args[1]));
            return 0;
        }
        if (args.size() >= 2 && args[0] == "uninstall") {
            return uninstall(root, args);
        }
        std::cerr << usage;
        return 2;
    } catch (const std::exception& error) {
        return fail(error.what());
    }
}
