// The stand-in Quorvel API. Started by the simulated SCM, it reports start
// pending, reads appsettings.json of its folder, listens on its HTTP and HTTPS
// ports (loopback only), then reports running; SIGTERM stops it. When it cannot
// start, it writes why to logs/errors_and_above.log, reports stopped and exits.
// While the machine's quorvelApiAnswers setting is false it keeps running and
// accepting connections, and answers none of them.
#include "api_settings.h"
#include "certificate.h"
#include "error_log.h"
#include "http_server.h"
#include "key_store.h"
#include "platform/scm.h"
#include "platform/sim/sim_root.h"
#include "platform/sim/sim_service_channel.h"
#include "routes.h"
#include "startup_error.h"
#include "stop_request.h"

#include <QCoreApplication>

namespace {

constexpr std::uint32_t exceptionInService = 1064; // ERROR_EXCEPTION_IN_SERVICE

// The machine's setting quorvelApiAnswers, read at each request: false stands
// for a hung API, whose connections are accepted and never answered.
bool answering() {
    try {
        return sim::SimRoot::fromEnvironment().settings().value("quorvelApiAnswers", true);
    } catch (const std::exception&) {
        return true;
    }
}

HttpResponse answer(const HttpRouter& router, const HttpRequest& request) {
    if (!answering()) {
        HttpResponse silence;
        silence.delay = std::chrono::hours(24);
        return silence;
    }
    return router.dispatch(request);
}

void checkListening(const HttpServer& server, quint16 listening, quint16 port) {
    if (listening == 0) {
        throw StartupError(QStringLiteral("Impossible d'écouter sur le port %1: %2")
                               .arg(port)
                               .arg(server.errorString()));
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    sim::reportOwnServiceState(platform::service_state::StartPending);
    ApiContext context{QCoreApplication::applicationDirPath(), {}};
    StopRequest stopRequest;
    HttpRouter router;
    HttpServer server([&router](const HttpRequest& request) { return answer(router, request); });
    try {
        context.settings =
            ApiSettings::load(context.installFolder + QStringLiteral("/appsettings.json"));
        addRoutes(router, context);
        if (context.settings.portHttp) {
            const quint16 port = *context.settings.portHttp;
            checkListening(server, server.listen(port), port);
        }
        if (context.settings.portHttps) {
            const quint16 port = *context.settings.portHttps;
            checkListening(server,
                           server.listen(port, serverTlsConfiguration(context.installFolder +
                                                                          QStringLiteral("/data"),
                                                                      context.settings.document)),
                           port);
        }
    } catch (const std::exception& error) {
        appendErrorLine(context.installFolder, QStringLiteral("Le service n'a pas pu démarrer: ") +
                                                   QString::fromUtf8(error.what()));
        // As a service host does when its start fails: stopped, with the
        // exception's code, which is no crash for the recovery actions.
        sim::reportOwnServiceState(platform::service_state::Stopped, exceptionInService);
        return 1;
    }
    // Like the real API, a database it cannot reach does not stop it; the
    // failure goes to the error log.
    try {
        if (const auto keys = key_store::open(context.settings.document)) {
            key_store::ensureAdminKey(*keys);
        }
    } catch (const std::exception& error) {
        appendErrorLine(context.installFolder, QStringLiteral("Table des clés API inaccessible: ") +
                                                   QString::fromUtf8(error.what()));
    }
    QObject::connect(&stopRequest, &StopRequest::received, &application, [] {
        sim::reportOwnServiceState(platform::service_state::StopPending);
        QCoreApplication::quit();
    });
    sim::reportOwnServiceState(platform::service_state::Running);
    const int exitCode = application.exec();
    server.close();
    sim::reportOwnServiceState(platform::service_state::Stopped);
    return exitCode;
}
