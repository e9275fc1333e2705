// Writes one of the manager's files over and over, alternating two contents,
// through the manager's own writers, until it is killed; or updates the API
// to a newer release, published each time in the world's store, over and
// over. Prints "prêt" once the first write or update is done. The machine is
// the simulated one of TALVORA_SIM_ROOT, its world server already running.
#include "platform/platform.h"
#include "release_world.h"
#include "services/app_settings_service.h"
#include "services/update_service.h"
#include "services/windows_service.h"
#include "store_publisher.h"
#include "support/run_task.h"
#include "torture_contents.h"

#include <QCoreApplication>
#include <cstdio>

using test_support::runTask;
using namespace std::chrono_literals;

namespace {

void updateOnce() {
    const sim::SimRoot root = sim::SimRoot::fromEnvironment();
    const QString version =
        torture::nextApiVersion(runTask(WindowsServiceManager::getInstalledApiVersion()));
    std::vector<sim::ArchiveEntry> files;
    for (const auto& [name, content] : torture::apiReleaseContent(version)) {
        files.push_back({name, content});
    }
    sim::publishApiRelease(sim::releaseStoreFolder(root),
                           sim::worldConfig(root)["releaseStoreBaseUrl"].get<std::string>(), 11,
                           version.toStdString(), files,
                           sim::WorldSigningKey::ensure(sim::worldFolder(root)));
    const std::optional<ReleaseInfo> release = runTask(UpdateService::getLatestApiReleaseInfo());
    runTask(UpdateService::performUpdate(*release,
                                         [](const QString& step) {
                                             std::printf("%s\n", step.toUtf8().constData());
                                             std::fflush(stdout);
                                         }),
            120s);
}

void writeOnce(const QString& kind, int round) {
    if (kind == torture::kindName(torture::Kind::update)) {
        updateOnce();
        return;
    }
    const int which = round % 2;
    if (kind == torture::kindName(torture::Kind::store)) {
        const AppConfig record = torture::storeRecords()[which];
        platform::store().write(torture::storeKey.toStdString(),
                                compactJsonText(record.toJson()).toStdString());
    } else if (kind == torture::kindName(torture::Kind::appSettings)) {
        runTask(AppSettingsService::writeAppSettings(torture::appSettings()[which]));
    } else {
        runTask(WindowsServiceManager::saveInstalledVersion(torture::versions()[which]));
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: talvora_torture_writer store|appsettings|version|update\n");
        return 2;
    }
    platform::installDefault();
    const QString kind = QString::fromLocal8Bit(argv[1]);
    writeOnce(kind, 0);
    std::printf("prêt\n");
    std::fflush(stdout);
    for (int round = 1;; ++round) {
        writeOnce(kind, round);
    }
}
