// Sets up the simulated SQL Server of the machine from the command line.
#include "sql_server_store.h"

#include <iostream>
#include <string>
#include <vector>

namespace {

const char* usage = R"(talvora-sql [--root DOSSIER] COMMANDE

SQL Server simulé de la machine (dossier TALVORA_SIM_ROOT par défaut).
Les mots de passe se lisent sur l'entrée standard, jamais sur la ligne de commande.

  show                                     affiche les instances, connexions et bases
  instance add NOM [VERSION]               ajoute une instance (MSSQLSERVER: instance par défaut)
  instance start|stop NOM                  démarre ou arrête une instance
  login add INSTANCE NOM [sysadmin] [dbcreator]
                                           ajoute une connexion SQL (mot de passe sur l'entrée)
  database add INSTANCE NOM PROPRIETAIRE   ajoute une base
  database level INSTANCE NOM NIVEAU       change le niveau de compatibilité
  role add INSTANCE BASE ROLE              crée un rôle de base (ex.: SAGE_USER)
  user add INSTANCE BASE CONNEXION [ROLE...]
                                           ajoute l'utilisateur d'une connexion, avec ses rôles
  browser on|off                           démarre ou arrête SQL Server Browser
  network add NOM                          ajoute un serveur d'une autre machine au réseau
)";

using Arguments = std::vector<std::string>;

// Turns a failed lookup into an exception, which main() prints, so callers need no null check. The
// reference points into the given state and is good only as long as that state is, which is why it
// is used inside the edit callbacks.
sim::sql::Instance& instance(sim::sql::ServerState& state, const std::string& name) {
    sim::sql::Instance* found = sim::sql::findInstance(state, name);
    if (!found) {
        throw std::invalid_argument("instance inconnue: " + name);
    }
    return *found;
}

sim::sql::Database& database(sim::sql::ServerState& state, const std::string& instanceName,
                             const std::string& name) {
    // The instance is resolved first, so when both names are wrong the message is about the
    // instance.
    sim::sql::Database* found = sim::sql::findDatabase(instance(state, instanceName), name);
    if (!found) {
        throw std::invalid_argument("base inconnue: " + name);
    }
    return *found;
}

void show(const sim::sql::SqlServerStore& store) {
    // Read once, so the whole listing describes a single moment of the store.
    const sim::sql::ServerState state = store.read();
    std::cout << "SQL Server Browser: " << (state.browserRunning ? "démarré" : "arrêté") << '\n';
    for (const std::string& server : state.networkServers) {
        std::cout << "Serveur du réseau: " << server << '\n';
    }
    for (const sim::sql::Instance& instance : state.instances) {
        std::cout << sim::sql::serverName(instance, store.computerName()) << " (version "
                  << instance.majorVersion << ", " << (instance.running ? "démarrée" : "arrêtée")
                  << ")\n";
        for (const sim::sql::Login& login : instance.logins) {
            std::cout << "  connexion " << login.name << (login.sysadmin ? " sysadmin" : "")
                      << (login.dbcreator ? " dbcreator" : "") << '\n';
        }
        for (const sim::sql::Database& database : instance.databases) {
            // Only the number of API keys is printed, not the keys; likewise the logins above are
            // shown without their passwords.
            std::cout << "  base " << database.name << " niveau " << database.compatibilityLevel
                      << ", propriétaire " << database.owner << ", " << database.apiKeys.size()
                      << " clé(s) d'API\n";
            for (const std::string& role : database.roles) {
                std::cout << "    rôle " << role << '\n';
            }
            for (const sim::sql::DatabaseUser& user : database.users) {
                std::cout << "    utilisateur " << user.name << ":";
                for (const std::string& role : user.roles) {
                    std::cout << ' ' << role;
                }
                std::cout << '\n';
            }
        }
    }
}

// Returns false only when no command form matches. A command that matches but cannot be carried
// out, for example on an unknown instance, leaves by an exception instead.
bool change(const sim::sql::SqlServerStore& store, const Arguments& a) {
    // The minimum counts the command words too and protects the a[n] accesses of each branch.
    // "login add MSSQLSERVER" has three arguments where four are required, so it matches nothing
    // and ends with the usage text. Extra arguments do not prevent a match.
    const auto is = [&](std::initializer_list<const char*> words, std::size_t minimum) {
        if (a.size() < minimum || a.size() < words.size()) {
            return false;
        }
        std::size_t i = 0;
        for (const char* word : words) {
            if (a[i++] != word) {
                return false;
            }
        }
        return true;
    };
    if (is({"instance", "add"}, 3)) {
        // Without a version the instance gets 16. std::stoi throws on text that does not begin
        // with a number, and main() reports it.
        store.edit(
            [&](auto& s) { sim::sql::addInstance(s, a[2], a.size() > 3 ? std::stoi(a[3]) : 16); });
    } else if (is({"instance", "start"}, 3) || is({"instance", "stop"}, 3)) {
        // One branch serves both words: the comparison gives true for "start" and false for
        // "stop".
        store.edit([&](auto& s) { instance(s, a[2]).running = a[1] == "start"; });
    } else if (is({"login", "add"}, 4)) {
        std::string password;
        // Read before the edit begins, so the store is not held in an edit while the program waits
        // for input. Only the first line counts; at end of input the password is empty.
        std::getline(std::cin, password);
        store.edit([&](auto& s) {
            sim::sql::Login& login = sim::sql::addLogin(instance(s, a[2]), a[3], password);
            // What follows the login name is a set of words in any order. With "login add
            // MSSQLSERVER bijou dbcreator", flags holds one word, so sysadmin becomes false and
            // dbcreator true. Other words have no effect.
            const Arguments flags(a.begin() + 4, a.end());
            login.sysadmin = sim::sql::containsName(flags, "sysadmin");
            login.dbcreator = sim::sql::containsName(flags, "dbcreator");
        });
    } else if (is({"database", "add"}, 5)) {
        store.edit([&](auto& s) { sim::sql::addDatabase(instance(s, a[2]), a[3], a[4]); });
    } else if (is({"database", "level"}, 5)) {
        // The database must already exist: database() throws for an unknown name, it does not add
        // one.
        store.edit([&](auto& s) { database(s, a[2], a[3]).compatibilityLevel = std::stoi(a[4]); });
    } else if (is({"role", "add"}, 5)) {
        store.edit([&](auto& s) { sim::sql::addRole(database(s, a[2], a[3]), a[4]); });
    } else if (is({"user", "add"}, 5)) {
        store.edit([&](auto& s) {
            // The minimum of five makes begin() + 5 valid; with exactly five arguments the role
            // list is empty and the user is added without roles.
            sim::sql::addUser(database(s, a[2], a[3]), a[4], Arguments(a.begin() + 5, a.end()));
        });
    } else if (is({"browser"}, 2) && (a[1] == "on" || a[1] == "off")) {
        // The condition has already limited a[1] to "on" or "off", so anything but "on" means
        // "off" here.
        store.edit([&](auto& s) { s.browserRunning = a[1] == "on"; });
    } else if (is({"network", "add"}, 3)) {
        store.edit([&](auto& s) { s.networkServers.push_back(a[2]); });
    } else {
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Arguments args(argv + 1, argv + argc);
    // Must come before the tests on args[0]: change() and "show" count on the command being the
    // first argument, without --root.
    const sim::SimRoot root = sim::SimRoot::fromArguments(args);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::cout << usage;
        return args.empty() ? 1 : 0;
    }
    try {
        // Opened after the help branch, so asking for help does not touch the store, and inside
        // the try, so a failure to open it is reported like the others.
        const sim::sql::SqlServerStore store(root);
        if (args[0] == "show") {
            show(store);
            return 0;
        }
        // "show" is handled above because it only reads; every command that edits goes through
        // change().
        if (change(store, args)) {
            return 0;
        }
        std::cerr << usage;
        // 2 stands for a command line that was not understood, 1 for a command that was understood
        // but failed.
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "talvora-sql: " << error.what() << '\n';
        return 1;
    }
}
