#include "sim_machine.h"

#include "sim_journal.h"
#include "sim_paths.h"
#include "sim_version_stamp.h"

#include <cstdlib>
#include <sstream>
#include <system_error>

namespace sim {
namespace {

std::filesystem::path runningProgram() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

} // namespace

// Read once, as Windows keeps the path and the version resource of the file a
// program was started from even when that file is renamed afterwards.
SimMachine::SimMachine(SimRoot root)
    : root_(std::move(root)), launchedFrom_(runningProgram()),
      stampedVersion_(readVersionStamp(launchedFrom_)) {}

std::optional<std::string> SimMachine::environmentVariable(const std::string& name) const {
    // Windows sets these for every process; the machine's settings stand for them.
    if (name == "COMPUTERNAME") {
        return root_.settings().at("computerName").get<std::string>();
    }
    if (name == "USERNAME") {
        return root_.userName();
    }
    const char* value = std::getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// A manager installed on the simulated drives runs from there and reports
// the version stamped in its file; one run from the build tree stands for the
// manager that the machine's settings describe.
std::string SimMachine::executablePath() const {
    std::string installed = SimPaths(root_).fromHost(launchedFrom_);
    if (!installed.empty()) {
        return installed;
    }
    return root_.settings().at("managerExecutable").get<std::string>();
}

std::optional<std::string> SimMachine::productVersion() const {
    if (!SimPaths(root_).fromHost(launchedFrom_).empty()) {
        if (stampedVersion_) {
            return stampedVersion_;
        }
    }
    const auto version = root_.settings().at("managerProductVersion");
    if (version.is_null()) {
        return std::nullopt;
    }
    return version.get<std::string>();
}

void SimMachine::exitProcess(int exitCode) {
    std::exit(exitCode);
}

platform::WindowsVersion SimMachine::windowsVersion() const {
    const nlohmann::json settings = root_.settings();
    platform::WindowsVersion version;
    version.productName = settings.value("windowsProductName", "");
    version.displayVersion = settings.value("windowsDisplayVersion", "");
    std::uint32_t* parts[] = {&version.major, &version.minor, &version.build, &version.revision};
    std::istringstream numbers(settings.value("windowsVersion", ""));
    std::string part;
    for (std::uint32_t* target : parts) {
        if (!std::getline(numbers, part, '.')) {
            break;
        }
        *target = std::uint32_t(std::strtoul(part.c_str(), nullptr, 10));
    }
    return version;
}

// The machine's file manager is its journal: the test reads what was shown.
void SimMachine::showInFolder(const std::string& windowsPath) {
    appendJournal(root_, "explorer", {"/select," + windowsPath}, {});
}

} // namespace sim
