/*
 * Builds a simulated Windows machine inside one temporary folder and makes it the platform of the
 * whole process. The constructor swaps an environment variable, the backends, the programs and the
 * clock, keeping each earlier value so that the destructor can put it back. File helpers take
 * Windows paths and go through SimPaths to the host file behind them. As the swapped state is
 * global, nested machines must be destroyed in the reverse order of their creation.
 */
#include "test_machine.h"

#include "platform/blocking_worker.h"
#include "platform/scm.h"
#include "platform/sim/sim_backends.h"
#include "platform/sim/sim_paths.h"
#include "platform/sim/sim_programs.h"
#include "platform/sim/sim_scm.h"
#include "platform/sim/sim_service_channel.h"
#include "platform/utf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fstream>
#include <stdexcept>

namespace test_support {

// Members are initialised in the order of their declaration, so folder_ has to stay declared
// before root_, which is built from its path. An invalid folder raises before any global is
// swapped; the destructor does not run after a throwing constructor, so nothing may need undoing
// at that point.
TestMachine::TestMachine() : root_(folder_.path().toStdString()) {
    if (!folder_.isValid()) {
        throw std::runtime_error("no temporary folder for the simulated machine");
    }
    root_.reset();
    previousRootVariable_ = qgetenv("TALVORA_SIM_ROOT");
    qputenv("TALVORA_SIM_ROOT", folder_.path().toUtf8());
    previousBackends_ = platform::install(sim::makeBackends(root_));
    previousPrograms_ = platform::installPrograms(
        std::make_unique<sim::SimPrograms>(root_, QStringLiteral(TALVORA_SIM_TOOLS_DIR_FOR_TESTS)));
    // The platform takes ownership of the clock; the raw pointer kept here serves clock() and is
    // valid only while that clock stays installed.
    auto clock = std::make_unique<FakeClock>();
    clock_ = clock.get();
    previousClock_ = platform::installClock(std::move(clock));
}

TestMachine::~TestMachine() {
    // A write that a test left running on the worker uses this machine's backends.
    platform::blockingWorker().waitForDone();
    // This must happen while the simulated root still exists: folder_ is destroyed, and its
    // directory removed, only after this body has ended.
    sim::killAllServices(root_);
    platform::installClock(std::move(previousClock_));
    platform::installPrograms(std::move(previousPrograms_));
    platform::install(std::move(previousBackends_));
    // A null value means the variable was not set before, which differs from set but empty;
    // restoring it as empty would leave a variable that did not exist.
    if (previousRootVariable_.isNull()) {
        qunsetenv("TALVORA_SIM_ROOT");
    } else {
        qputenv("TALVORA_SIM_ROOT", previousRootVariable_);
    }
}

void TestMachine::setAdministrator(bool isAdministrator) const {
    root_.setSetting("isAdministrator", isAdministrator);
}

void TestMachine::setSetting(const std::string& key, const nlohmann::json& value) const {
    root_.setSetting(key, value);
}

QString TestMachine::hostPath(const QString& windowsPath) const {
    return QString::fromStdString(sim::SimPaths(root_).toHost(windowsPath.toStdString()).string());
}

// Creates missing parent folders and replaces earlier content. A short write counts as a failure,
// so a test never goes on with half a file.
void TestMachine::writeFile(const QString& windowsPath, const QByteArray& content) const {
    const QString host = hostPath(windowsPath);
    QDir().mkpath(QFileInfo(host).absolutePath());
    QFile file(host);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content) != content.size()) {
        throw std::runtime_error("cannot write " + host.toStdString());
    }
}

QByteArray TestMachine::readFile(const QString& windowsPath) const {
    QFile file(hostPath(windowsPath));
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + file.fileName().toStdString());
    }
    return file.readAll();
}

std::string TestMachine::securityDescriptor(const QString& windowsPath) const {
    return sim::SimPaths(root_).securityDescriptorOf(
        sim::SimPaths(root_).toHost(windowsPath.toStdString()));
}

bool TestMachine::exists(const QString& windowsPath) const {
    return QFileInfo::exists(hostPath(windowsPath));
}

void TestMachine::makeFolder(const QString& windowsPath) const {
    QDir().mkpath(hostPath(windowsPath));
}

// The name doubles as the display name. Both handles close on return, so the registration outlives
// the call but no handle to it does.
void TestMachine::registerService(const QString& name, const QString& binaryPathName) const {
    sim::SimScm scm(root_);
    platform::ScopedScHandle manager(scm,
                                     scm.openScManager(platform::scm_access::ManagerAllAccess));
    const std::u16string serviceName = name.toStdU16String();
    const std::u16string binary = binaryPathName.toStdU16String();
    platform::ScopedScHandle service(
        scm, scm.createService(manager.get(),
                               {serviceName.c_str(), serviceName.c_str(),
                                platform::scm_access::ServiceAllAccess,
                                platform::ServiceWin32OwnProcess, platform::ServiceDemandStart,
                                platform::ServiceErrorNormal, binary.c_str()}));
    if (!service) {
        throw std::runtime_error("cannot register " + name.toStdString() + ": " +
                                 std::to_string(scm.lastError()));
    }
}

// A missing journal file reads as no entries, since the first getline fails at once. Blank lines
// are skipped; a line that is not JSON raises the parser's exception.
std::vector<nlohmann::json> TestMachine::journal() const {
    std::vector<nlohmann::json> entries;
    std::ifstream in(root_.journalFile());
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            entries.push_back(nlohmann::json::parse(line));
        }
    }
    return entries;
}

} // namespace test_support
