// Sets up and inspects the simulated Windows machine from the command line.
#include "platform/scm.h"
#include "platform/sim/sim_paths.h"
#include "platform/sim/sim_root.h"
#include "platform/sim/sim_scm.h"
#include "platform/sim/sim_service_channel.h"
#include "platform/utf.h"

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

const char* usage = R"(talvora-sim [--root DOSSIER] COMMANDE

Machine Windows simulée (dossier TALVORA_SIM_ROOT par défaut).

  create                           crée une machine neuve (efface l'ancienne)
  show                             affiche les réglages de la machine
  set CLE VALEUR_JSON              change un réglage (ex.: set isAdministrator false)
  path CHEMIN_WINDOWS              affiche le fichier hôte d'un chemin Windows
  service list                     liste les services enregistrés et leur état
  service register NOM CHEMIN_EXE [NOM_AFFICHE]
                                   enregistre un service (démarrage manuel, LocalSystem)
  service delete NOM               supprime un service
  service stop-all                 arrête de force tous les services de la machine
)";

// The numbers are the Windows service states: 1 stopped, 2 start pending, 3 stop pending, 4
// running. The paused and pausing states, 5 to 7, come out as "inconnu".
const char* stateName(std::uint32_t state) {
    switch (state) {
    case 1:
        return "arrêté";
    case 2:
        return "démarrage en cours";
    case 3:
        return "arrêt en cours";
    case 4:
        return "en cours";
    default:
        return "inconnu";
    }
}

// Returns the exit code 1, so that a caller can report and leave in one statement. Code 2 is kept
// for a command line that matches no command.
int fail(const std::string& message) {
    std::cerr << "talvora-sim: " << message << '\n';
    return 1;
}

int listServices(const sim::SimRoot& root) {
    std::error_code ec;
    // With the error_code overload, a folder that is missing or cannot be opened gives an empty
    // list instead of an exception, and the command still ends with 0.
    for (const auto& entry : std::filesystem::directory_iterator(root.servicesFolder(), ec)) {
        if (entry.path().extension() != ".json") {
            continue;
        }
        // A malformed record or one without "name" throws; main() turns that into exit code 1,
        // after the services already listed have been printed.
        const auto record = nlohmann::json::parse(sim::readWholeFile(entry.path()));
        const std::string name = record.at("name");
        // The state does not come from the record: it is read separately, by service name.
        std::cout << name << " — " << stateName(sim::readServiceRunState(root, name).state) << '\n'
                  << record.dump(2) << '\n';
    }
    return 0;
}

// The arguments start after "service register": args[0] is the name, args[1] the executable and
// args[2], if given, the display name.
int registerService(const sim::SimRoot& root, const std::vector<std::string>& args) {
    if (args.size() < 2) {
        return fail("service register NOM CHEMIN_EXE [NOM_AFFICHE]");
    }
    // Declared before the handles that refer to it, so it is destroyed after them.
    sim::SimScm scm(root);
    platform::ScopedScHandle manager(scm,
                                     scm.openScManager(platform::scm_access::ManagerAllAccess));
    if (!manager) {
        return fail("SCM inaccessible (code " + std::to_string(scm.lastError()) + ")");
    }
    // The three strings are named variables because createService() receives bare pointers into
    // them; they must live until that call returns.
    const std::u16string name = platform::toUtf16(args[0]);
    // Without a third argument the service name doubles as the display name.
    const std::u16string display = platform::toUtf16(args.size() > 2 ? args[2] : args[0]);
    const std::u16string binary = platform::toUtf16(args[1]);
    platform::ScopedScHandle service(
        scm,
        scm.createService(manager.get(),
                          {name.c_str(), display.c_str(), platform::scm_access::ServiceAllAccess,
                           platform::ServiceWin32OwnProcess, platform::ServiceDemandStart,
                           platform::ServiceErrorNormal, binary.c_str()}));
    if (!service) {
        return fail("création refusée (code " + std::to_string(scm.lastError()) + ")");
    }
    std::cout << "Service " << args[0] << " enregistré\n";
    return 0;
}

int deleteService(const sim::SimRoot& root, const std::string& nameText) {
    sim::SimScm scm(root);
    // Connecting is enough to open an existing service, whereas registerService() asks for full
    // access in order to create one.
    platform::ScopedScHandle manager(scm, scm.openScManager(platform::scm_access::ManagerConnect));
    const std::u16string name = platform::toUtf16(nameText);
    platform::ScopedScHandle service(
        scm, scm.openService(manager.get(), name.c_str(), platform::scm_access::Delete));
    // The deletion is tried only on a valid handle. An unknown service and a refused deletion
    // share one message, told apart by the code.
    if (!service || !scm.deleteService(service.get())) {
        return fail("suppression refusée (code " + std::to_string(scm.lastError()) + ")");
    }
    // "Marked" because the Windows service manager removes a service only once it has stopped and
    // its last handle is closed.
    std::cout << "Service " << nameText << " marqué pour suppression\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // The tests on args[0] below expect the command there, so --root and its folder must have been
    // taken out of the list by this call.
    const sim::SimRoot root = sim::SimRoot::fromArguments(args);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::cout << usage;
        // Help that was asked for is a success; a call without arguments prints the same text but
        // ends with 1.
        return args.empty() ? 1 : 0;
    }
    try {
        const std::string& command = args[0];
        if (command == "create") {
            // The services are stopped while the old machine still exists, since the reset that
            // follows erases it.
            sim::killAllServices(root);
            root.reset();
            std::cout << "Machine simulée créée dans " << root.folder().string() << '\n';
            return 0;
        }
        // Placed after "create", which builds its own machine. The commands below can thus be the
        // first ones run on a new folder.
        root.ensureCreated();
        if (command == "show") {
            std::cout << root.settings().dump(2) << '\n';
            return 0;
        }
        if (command == "set" && args.size() == 3) {
            nlohmann::json value;
            // The value is read as JSON first: false becomes a boolean and 12 a number. Text that
            // is not JSON, such as abc, is stored as a string; to store the word false as a
            // string, the JSON quotes must reach the program.
            try {
                value = nlohmann::json::parse(args[2]);
            } catch (const nlohmann::json::parse_error&) {
                value = args[2];
            }
            root.setSetting(args[1], value);
            return 0;
        }
        if (command == "path" && args.size() == 2) {
            std::cout << sim::SimPaths(root).toHost(args[1]).string() << '\n';
            return 0;
        }
        if (command == "service" && args.size() >= 2) {
            // The size test above guarantees that begin() + 2 is within the list; rest is empty
            // for "service list".
            const std::vector<std::string> rest(args.begin() + 2, args.end());
            if (args[1] == "list") {
                return listServices(root);
            }
            if (args[1] == "register") {
                return registerService(root, rest);
            }
            if (args[1] == "delete" && rest.size() == 1) {
                return deleteService(root, rest[0]);
            }
            if (args[1] == "stop-all") {
                sim::killAllServices(root);
                return 0;
            }
        }
        // Reached by an unknown command and also by a known one with the wrong number of
        // arguments, such as "set" with no value.
        std::cerr << usage;
        return 2;
    } catch (const std::exception& error) {
        return fail(error.what());
    }
}
