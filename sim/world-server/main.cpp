// The simulated outside world's HTTPS server: the account service, the
// public-IP echo and the release store, on the loopback address.
#include "http_server.h"
#include "platform/sim/sim_root.h"
#include "routes.h"
#include "world.h"
#include "world_accounts.h"
#include "world_authority.h"
#include "world_signing_key.h"

#include <QCoreApplication>
#include <QStringList>
#include <iostream>
#include <string>
#include <sys/stat.h>

namespace {

// Printed on standard error, for --help as well as for wrong arguments.
const char* usage = R"(talvora-world-server [--root DOSSIER] [--port PORT]
talvora-world-server [--root DOSSIER] account add ID NICENAME EMAIL [NOM_AFFICHE]

Serveur HTTPS du monde simulé (service de comptes, écho d'IP publique, magasin
de versions) sur 127.0.0.1. Le port 0 (par défaut) prend un port libre. La
première ligne écrite est l'adresse du serveur; les adresses du manager dans
<racine>/world/config.json pointent ensuite vers lui.

account add ajoute un compte au service de comptes (ou le remplace); le mot de
passe se lit sur l'entrée standard, jamais sur la ligne de commande.
)";

// Returns 1, for an operation that failed; wrong usage returns 2 instead.
int fail(const std::string& message) {
    std::cerr << "talvora-world-server: " << message << '\n';
    return 1;
}

// `args` starts after "account add": id, nicename, e-mail address and an optional display name.
int addAccount(const World& world, const QStringList& args) {
    if (args.size() < 3 || args.size() > 4) {
        std::cerr << usage;
        return 2;
    }
    bool validId = false;
    world_accounts::Account account;
    // toLongLong gives 0 on failure, so only validId tells a bad id from a real 0.
    account.id = args[0].toLongLong(&validId);
    if (!validId) {
        return fail("identifiant de compte invalide");
    }
    account.nicename = args[1].toStdString();
    account.email = args[2].toStdString();
    if (args.size() == 4) {
        account.displayName = args[3].toStdString();
    }
    std::string password;
    // Takes the first line without its newline, so a password piped in by `echo` works as typed.
    std::getline(std::cin, password);
    world_accounts::add(world, account, password);
    std::cout << "Compte " << account.nicename << " enregistré\n";
    return 0;
}

// The order matters: the authority and the signing key are created before the server listens, and
// the address can be announced only afterwards, since port 0 leaves the choice of port to the
// system.
int serve(QCoreApplication& app, const World& world, quint16 port) {
    world_authority::ensureCreated(world);
    sim::WorldSigningKey::ensure(world.folder());
    // Captures the world by reference, which holds because main's object lives until serve
    // returns.
    HttpServer server([&world](const HttpRequest& request) { return dispatch(request, world); });
    const quint16 listening = server.listen(port, world_authority::serverConfiguration(world));
    if (listening == 0) {
        return fail("écoute impossible: " + server.errorString().toStdString());
    }
    const QString address = QStringLiteral("https://127.0.0.1:%1").arg(listening);
    // Comes before the address is printed, so a script that waits for that line finds the
    // configuration already pointing here.
    world.announce(address);
    // std::endl flushes, without which a reader on a pipe could wait for the line while the server
    // runs on.
    std::cout << address.toStdString() << std::endl;
    return app.exec();
}

} // namespace

int main(int argc, char** argv) {
    // The world's keys and accounts are the machine owner's alone.
    ::umask(077);
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // Optional so that either branch below can build it and the code after them can share it.
    std::optional<sim::SimRoot> root;
    // --root counts only as the first argument. Removing the pair lets the rest be read the same
    // way with or without it.
    if (args.size() >= 2 && args[0] == QStringLiteral("--root")) {
        root.emplace(args[1].toStdString());
        args.remove(0, 2);
    } else {
        root.emplace(sim::SimRoot::fromEnvironment());
    }
    try {
        root->ensureCreated();
        const World world(root->folder() / "world");
        // Tests only the two words; addAccount checks the number of values after them.
        if (args.size() >= 2 && args[0] == QStringLiteral("account") &&
            args[1] == QStringLiteral("add")) {
            return addAccount(world, args.mid(2));
        }
        quint16 port = 0;
        if (args.size() == 2 && args[0] == QStringLiteral("--port")) {
            bool valid = false;
            // Rejects text and numbers beyond 65535, so 70000 ends in an error instead of being
            // cut down to another port.
            port = args[1].toUShort(&valid);
            if (!valid) {
                return fail("port invalide");
            }
        } else if (!args.isEmpty()) {
            std::cerr << usage;
            // --help is a success; any other unknown argument exits with 2.
            return args[0] == QStringLiteral("--help") ? 0 : 2;
        }
        return serve(app, world, port);
    } catch (const std::exception& error) {
        return fail(error.what());
    }
}
