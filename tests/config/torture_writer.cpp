// Writes one of the manager's files over and over, alternating two contents,
// through the manager's own writers, until it is killed. Prints "prêt" once
// the first write is done. The machine is the simulated one of TALVORA_SIM_ROOT.
#include "platform/platform.h"
#include "services/app_settings_service.h"
#include "services/windows_service.h"
#include "support/run_task.h"
#include "torture_contents.h"

#include <QCoreApplication>
#include <cstdio>

using test_support::runTask;

namespace {

void writeOnce(const QString& kind, int round) {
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
        std::fprintf(stderr, "usage: talvora_torture_writer store|appsettings|version\n");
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
