// Stand-in for sc. It answers "sc query type= service state= all" with the
// services of the machine: those of the simulated SQL Server and those of the
// simulated Service Control Manager, in the format of a French Windows, in its
// OEM code page: the labels are translated, the names and state words are not.
#include "console_code_page.h"
#include "platform/sim/sim_journal.h"
#include "platform/sim/sim_service_channel.h"
#include "sql_server_store.h"

#include <algorithm>
#include <iostream>

namespace {

const char* lineEnd = "\r\n";

// One entry of the listing, whichever source it came from. The state uses the numbers that
// stateText knows, and 1, stopped, is the default.
struct ServiceLine {
    std::string name;
    std::string displayName;
    std::uint32_t state = 1;
};

// Any number other than 2, 3 and 4 reads as stopped, so an unexpected state still prints a valid
// line.
const char* stateText(std::uint32_t state) {
    switch (state) {
    case 2:
        return "2  START_PENDING";
    case 3:
        return "3  STOP_PENDING";
    case 4:
        return "4  RUNNING";
    default:
        return "1  STOPPED";
    }
}

// Gathers the SQL Server services first, then one service per JSON record, and sorts them
// together. An unreadable record throws and ends the whole listing; the caller prints nothing
// before this returns, so no partial list appears.
std::vector<ServiceLine> services(const sim::SimRoot& root) {
    std::vector<ServiceLine> result;
    const sim::sql::ServerState state = sim::sql::SqlServerStore(root).read();
    for (const sim::sql::Instance& instance : state.instances) {
        result.push_back({sim::sql::serviceName(instance), "SQL Server (" + instance.name + ")",
                          instance.running ? 4u : 1u});
    }
    // The browser service is listed only beside at least one instance; a machine without SQL
    // Server shows neither.
    if (!state.instances.empty()) {
        result.push_back({"SQLBrowser", "SQL Server Browser", state.browserRunning ? 4u : 1u});
    }
    // With the error code passed, a folder that cannot be opened yields an empty range instead of
    // an exception, and the SQL Server services are still listed.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(root.servicesFolder(), ec)) {
        if (entry.path().extension() == ".json") {
            const auto record = nlohmann::json::parse(sim::readWholeFile(entry.path()));
            const std::string name = record.at("name");
            // The display name is optional in a record and falls back to the name, while a missing
            // name throws.
            result.push_back({name, record.value("displayName", name),
                              sim::readServiceRunState(root, name).state});
        }
    }
    // Sorting on serviceKey mixes both sources into one order, so the order in which the folder is
    // read does not show.
    std::sort(result.begin(), result.end(), [](const ServiceLine& a, const ServiceLine& b) {
        return sim::serviceKey(a.name) < sim::serviceKey(b.name);
    });
    return result;
}

bool isQueryOfAllServices(const std::vector<std::string>& arguments) {
    // "type=" and its value are separate arguments, as are "state=" and its value. The sizes are
    // compared first because std::equal would otherwise read past the end of the expected list.
    const std::vector<std::string> expected = {"query", "type=", "service", "state=", "all"};
    return arguments.size() == expected.size() &&
           std::equal(arguments.begin(), arguments.end(), expected.begin(), sim::sql::sameName);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const sim::SimRoot root = sim::SimRoot::fromEnvironment();
    // The call is recorded before its arguments are checked, so a rejected command appears in the
    // journal too.
    sim::appendJournal(root, "sc", arguments, {});
    sim::writeConsoleInCodePage(sim::oemCodePage(root));
    if (!isQueryOfAllServices(arguments)) {
        std::cerr << "[SC] Cette commande n'est pas simulée." << lineEnd;
        return 1639;
    }
    try {
        for (const ServiceLine& service : services(root)) {
            // Only state 4 counts as running: a service that is starting or stopping, state 2 or
            // 3, is shown as not stoppable.
            const bool running = service.state == 4;
            std::cout << lineEnd << "NOM_SERVICE: " << service.name << lineEnd
                      << "NOM_AFFICHAGE: " << service.displayName << lineEnd
                      << "        TYPE               : 10  WIN32_OWN_PROCESS  " << lineEnd
                      << "        ÉTAT               : " << stateText(service.state) << lineEnd
                      << "                                "
                      << (running ? "(STOPPABLE, NOT_PAUSABLE, ACCEPTS_SHUTDOWN)"
                                  : "(NOT_STOPPABLE, NOT_PAUSABLE, IGNORES_SHUTDOWN)")
                      << lineEnd << "        CODE_SORTIE_WIN32  : 0  (0x0)" << lineEnd
                      << "        CODE_SORTIE_SERVICE: 0  (0x0)" << lineEnd
                      << "        POINT_DE_CONTRÔLE  : 0x0" << lineEnd
                      << "        INDICATION_D'ATTENTE: 0x0" << lineEnd;
        }
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "[SC] " << error.what() << lineEnd;
        return 1;
    }
}
