/*
 * Runs the shared suite against simulated backends rooted in a temporary folder named after the
 * process id. The root is reset and given its settings before the backends are installed. The
 * Subject's lambdas that look at files or change elevation work on that same root, so the suite
 * and the backends see one machine state. Afterwards the services are ended, the backends are
 * replaced by an empty set and the folder is deleted, in that order.
 */
#include "conformance_suite.h"
#include "conformance_version.h"
#include "platform/platform.h"
#include "platform/private_files.h"
#include "platform/security_descriptor.h"
#include "platform/sim/sim_backends.h"
#include "platform/sim/sim_file_security.h"
#include "platform/sim/sim_paths.h"
#include "platform/sim/sim_service_channel.h"

#include <csignal>
#include <functional>
#include <iostream>
#include <unistd.h>

namespace fs = std::filesystem;

// The conformance suite against the simulated machine, in a fresh one of its own.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: winapi_conformance_sim <stand-in service executable> <program that is "
                     "no service>\n";
        return 2;
    }
    const fs::path folder =
        fs::temp_directory_path() / ("talvora-winapi-" + std::to_string(::getpid()));
    const sim::SimRoot root(folder);
    root.reset();
    root.setSetting("managerProductVersion", CONFORMANCE_PRODUCT_VERSION);
    platform::install(sim::makeBackends(root));

    conformance::Subject subject;
    subject.standInService = argv[1];
    subject.notAService = argv[2];
    subject.storeFolder = root.userFolder() / "store";
    // What Windows would report: the entry's own descriptor, or its folder's.
    subject.fileDacl = [&root](const fs::path& path) {
        return sim::SimPaths(root).securityDescriptorOf(path);
    };
    subject.setFileDacl = [](const fs::path& path, const std::string& sddl) {
        sim::storeDescriptor(path, sddl);
        return true;
    };
    subject.elevated = root.isAdministrator();
    // The same machine, seen by a process that was not elevated.
    const auto asNonElevated = [&root](const std::function<bool()>& look) {
        // The flag is changed on the shared root, so everything that reads it during look() sees a
        // non-elevated process. A look must not let an exception out, or the line that sets the
        // flag back would be skipped.
        root.setSetting("isAdministrator", false);
        const bool result = look();
        root.setSetting("isAdministrator", true);
        return result;
    };
    subject.nonElevatedGranted = [&root, asNonElevated](const fs::path& path,
                                                        std::uint32_t rights) {
        return asNonElevated([&] {
            const sim::SimPaths machine(root);
            // A right that was not asked for counts as held, and every bit other than ReadData
            // counts as a write. With rights equal to ReadData, mayRead alone decides.
            const bool reads =
                (rights & platform::security::rights::ReadData) == 0 || machine.mayRead(path);
            const bool writes =
                (rights & ~platform::security::rights::ReadData) == 0 || machine.mayWrite(path);
            return reads && writes;
        });
    };
    subject.accessCheck = [](const std::string& sddl, std::uint32_t rights, bool nonElevated) {
        const auto descriptor = platform::security::parse(sddl);
        // All requested bits must be granted: asking for 0x3 when only 0x1 is granted gives false.
        // SDDL that cannot be parsed also gives false.
        return descriptor &&
               (platform::security::granted(*descriptor,
                                            [nonElevated](const std::string& sid) {
                                                return sim::heldByProcess(sid, !nonElevated);
                                            }) &
                rights) == rights;
    };
    subject.nonElevatedCreates = [asNonElevated](const fs::path& file) {
        return asNonElevated([&] {
            // Caught inside the lambda, so that asNonElevated still sets the flag back after a
            // refusal.
            try {
                const platform::ExclusiveFile planted(platform::paths().fromHost(file));
                return true;
            } catch (const std::exception&) {
                return false;
            }
        });
    };
    subject.killProcess = [](std::uint32_t processId) {
        return ::kill(pid_t(processId), SIGKILL) == 0;
    };
    const int result = conformance::runSuite(subject);

    sim::killAllServices(root);
    platform::install({});
    fs::remove_all(folder);
    return result;
}
