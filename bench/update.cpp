// The update of the API with a large archive: the longest stall of the
// interface's event loop while a 200 MB archive is downloaded, checked,
// unpacked and copied (against the same loop left idle for as long), and the
// peak resident memory the update adds, with a 200 MB archive against a
// 20 MB one: the update streams, so the growth must not follow the size.
#include "platform/platform.h"
#include "probe.h"
#include "release_world.h"
#include "services/config_service.h"
#include "services/update_service.h"
#include "store_publisher.h"
#include "support/run_task.h"
#include "support/test_machine.h"
#include "support/world_server_process.h"
#include "uninstall_registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstring>
#include <random>

using namespace std::chrono_literals;

namespace {

constexpr int smallMiB = 20;
constexpr int largeMiB = 200;

// Bytes that do not compress, so that the archive is as large as its content.
std::string noise(std::size_t size) {
    std::string bytes(size, '\0');
    std::mt19937_64 generator(42);
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t word = generator();
        std::memcpy(bytes.data() + i, &word, 8);
    }
    return bytes;
}

class Store {
public:
    Store() : world_(machine_.root()) {
        sim::UninstallRegistry(machine_.root())
            .set(sim::RegistryView::Wow6432, "{Sage100-11}",
                 {{"DisplayName", "Sage 100 Gestion Commerciale"}, {"DisplayVersion", "11.00"}});
        AppConfig record;
        record.quorvelHttpPort = 8080;
        record.quorvelHttpsPort = 8443;
        record.useLettuceEncrypt = false;
        test_support::runTask(ConfigService::saveConfig(record));
    }

    // Publishes a release whose archive holds about that many MiB; the
    // release as the dashboard is offered it.
    ReleaseInfo publish(int mebibytes) {
        const std::string version = "1.4." + std::to_string(mebibytes);
        std::vector<sim::ArchiveEntry> files =
            sim::apiReleaseFiles("stand-in program", 11, version);
        files.push_back({"wwwroot/payload.bin", noise(std::size_t(mebibytes) << 20)});
        sim::publishApiRelease(sim::releaseStoreFolder(machine_.root()),
                               world_.baseUrl().toStdString(), 11, version, files,
                               sim::WorldSigningKey::ensure(sim::worldFolder(machine_.root())));
        const auto release = test_support::runTask(UpdateService::getLatestApiReleaseInfo());
        if (!release || release->version.toStdString() != version) {
            throw std::runtime_error("the store does not offer the published release");
        }
        return *release;
    }

private:
    test_support::TestMachine machine_;
    test_support::WorldServerProcess world_;
};

struct UpdateRun {
    double seconds = 0;
    double stallMilliseconds = 0;
    double growthMiB = 0;
};

UpdateRun update(const ReleaseInfo& release) {
    const double before = bench::residentMiB();
    bench::resetPeakResident();
    const bench::StallProbe probe;
    QElapsedTimer clock;
    clock.start();
    // Each step with the time it began, to tell which step held the loop.
    QStringList steps;
    test_support::runTask(UpdateService::performUpdate(
                              release,
                              [&](const QString& step) {
                                  steps
                                      << QStringLiteral("%1 ms %2").arg(clock.elapsed()).arg(step);
                              }),
                          600s);
    if (qEnvironmentVariableIsSet("TALVORA_BENCH_VERBOSE")) {
        std::printf("  longest stall ended at %.0f ms; steps:\n    %s\n", probe.longestEndedAt(),
                    qPrintable(steps.join(QStringLiteral("\n    "))));
    }
    return {clock.elapsed() / 1000.0, probe.longestMilliseconds(),
            bench::peakResidentMiB() - before};
}

double idleStall(double seconds) {
    const bench::StallProbe probe;
    bench::spinFor(int(seconds * 1000));
    return probe.longestMilliseconds();
}

} // namespace

int main(int argc, char** argv) {
    bench::TimedApplication<QCoreApplication> application(argc, argv);
    Store store;
    // Each publication replaces the signed descriptor, which the offered
    // release must match: all the small updates first, then the large ones.
    std::vector<UpdateRun> smallRuns;
    const ReleaseInfo small = store.publish(smallMiB);
    for (int run = 0; run < bench::runs(); ++run) {
        smallRuns.push_back(update(small));
    }
    const ReleaseInfo large = store.publish(largeMiB);
    bench::Samples stalls;
    bench::Samples growth;
    for (int run = 0; run < bench::runs(); ++run) {
        const UpdateRun largeRun = update(large);
        stalls.values.push_back(largeRun.stallMilliseconds);
        stalls.references.push_back(idleStall(largeRun.seconds));
        growth.values.push_back(largeRun.growthMiB);
        growth.references.push_back(smallRuns[std::size_t(run)].growthMiB);
        std::printf("  run %d: %d MiB update %.1f s, stall %.1f ms, growth %.1f MiB; %d MiB "
                    "update growth %.1f MiB\n",
                    run + 1, largeMiB, largeRun.seconds, largeRun.stallMilliseconds,
                    largeRun.growthMiB, smallMiB, growth.references.back());
    }
    bench::report(QStringLiteral("update stall (200 MiB archive)"), QStringLiteral("ms"), stalls,
                  QStringLiteral("idle loop"), 16, false);
    bench::report(QStringLiteral("update peak memory growth (200 MiB archive)"),
                  QStringLiteral("MiB"), growth, QStringLiteral("20 MiB archive"), 20, false);
    return 0;
}
