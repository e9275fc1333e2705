// Stands in for the Objets Métiers installer. Started without arguments, as
// the manager starts its downloaded copy, it reads the build stamped at its
// own end and registers that build in the machine's uninstall registry (the
// 32-bit view, where the real installer writes), then exits 0. When the
// machine's setting "objetsMetiersInstallerExitCode" is not 0 it installs
// nothing and exits with that code, as a cancelled or failed setup does.
// Like a Windows program, it loads a version.dll found beside it before the
// system's: such a load is journalled under the program name "version.dll".
#include "installer_stamp.h"
#include "platform/sim/sim_journal.h"
#include "platform/sim/sim_root.h"
#include "release_world.h"
#include "uninstall_registry.h"

#include <filesystem>
#include <iostream>

int main(int argc, char** argv) {
    try {
        const sim::SimRoot root = sim::SimRoot::fromEnvironment();
        const std::vector<std::string> arguments(argv + 1, argv + argc);
        sim::appendJournal(root, std::filesystem::path(argv[0]).filename().string(), arguments, {});
        const std::filesystem::path beside =
            std::filesystem::read_symlink("/proc/self/exe").parent_path() / "version.dll";
        if (std::filesystem::exists(beside)) {
            sim::appendJournal(root, "version.dll", {beside.string()}, {});
        }
        const auto build = sim::readInstallerStamp("/proc/self/exe");
        if (!build) {
            std::cerr << "Installateur endommagé: aucune version Objets Métiers n'y est inscrite\n";
            return 2;
        }
        const int exitCode = sim::objetsMetiersInstallerExitCode(root);
        if (exitCode != 0) {
            std::cerr << "Installation de " << build->displayName << " interrompue (code "
                      << exitCode << ")\n";
            return exitCode;
        }
        sim::UninstallRegistry(root).set(sim::RegistryView::Wow6432,
                                         "{Sage100-Objets100c-" + std::to_string(build->sageMajor) +
                                             "}",
                                         {{"DisplayName", build->displayName},
                                          {"DisplayVersion", build->displayVersion},
                                          {"Publisher", "Sage"}});
        std::cout << build->displayName << " installé\n";
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "objets100c-installer: " << error.what() << '\n';
        return 3;
    }
}
