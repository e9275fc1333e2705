// The simulated outside world's HTTPS server: the account service, the
// public-IP echo and the release store, on the loopback address.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <iostream>
#include <sys/stat.h>

#include "https_server.h"
#include "platform/sim/sim_root.h"
#include "routes.h"
#include "world.h"
#include "world_authority.h"

namespace {

const char* usage = R"(talvora-world-server [--root DOSSIER] [--port PORT]

Serveur HTTPS du monde simulé (service de comptes, écho d'IP publique, magasin
de versions) sur 127.0.0.1. Le port 0 (par défaut) prend un port libre. La
première ligne écrite est l'adresse du serveur; les adresses du manager dans
<racine>/world/config.json pointent ensuite vers lui.
)";

int fail(const std::string& message) {
    std::cerr << "talvora-world-server: " << message << '\n';
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // The world's keys and accounts are the machine owner's alone.
    ::umask(077);
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    std::optional<sim::SimRoot> root;
    quint16 port = 0;
    while (!args.isEmpty()) {
        const QString option = args.takeFirst();
        if (option == QStringLiteral("--root") && !args.isEmpty()) {
            root.emplace(args.takeFirst().toStdString());
        } else if (option == QStringLiteral("--port") && !args.isEmpty()) {
            bool valid = false;
            port = args.takeFirst().toUShort(&valid);
            if (!valid) {
                return fail("port invalide");
            }
        } else {
            std::cerr << usage;
            return option == QStringLiteral("--help") ? 0 : 2;
        }
    }
    if (!root) {
        root.emplace(sim::SimRoot::fromEnvironment());
    }
    try {
        root->ensureCreated();
        const World world(root->folder() / "world");
        world_authority::ensureCreated(world);
        HttpsServer server(world_authority::serverConfiguration(world),
                           [&world](const HttpRequest& request) { return dispatch(request, world); });
        if (!server.listen(port)) {
            return fail("écoute impossible: " + server.errorString().toStdString());
        }
        const QString address = QStringLiteral("https://127.0.0.1:%1").arg(server.port());
        world.announce(address);
        std::cout << address.toStdString() << std::endl;
        return app.exec();
    } catch (const std::exception& error) {
        return fail(error.what());
    }
}
