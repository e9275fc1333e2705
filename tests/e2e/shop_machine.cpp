/*
 * Prepares a simulated machine in a temporary folder, starts its world server and runs tools
 * against it. Construction sets the root variable, runs the preset script, waits for the server's
 * first line and only then publishes the releases. Output from the server and the tools gathers in
 * one buffer, while the script's output stays apart. Destruction stops the processes before the
 * members, and with them the folder, go away.
 */
#include "shop_machine.h"

#include "platform/sim/sim_paths.h"
#include "platform/sim/sim_service_channel.h"

#include <QDeadlineTimer>
#include <QFile>
#include <csignal>
#include <fstream>
#include <stdexcept>
#include <sys/prctl.h>

namespace {

QString toolPath(const QString& tool) {
    return QStringLiteral(TALVORA_TOOLS_BIN_DIR "/") + tool;
}

// A file that cannot be opened gives an empty list; a line that is not valid JSON raises.
std::vector<nlohmann::json> readJsonLines(const std::filesystem::path& file) {
    std::vector<nlohmann::json> entries;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            entries.push_back(nlohmann::json::parse(line));
        }
    }
    return entries;
}

QByteArray finish(QProcess& process, const QString& what) {
    // The limit is 300000 ms, five minutes. A timeout, a crash and a nonzero exit code all raise
    // with the process's standard error.
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        throw std::runtime_error(what.toStdString() +
                                 " failed: " + process.readAllStandardError().toStdString());
    }
    return process.readAllStandardOutput() + process.readAllStandardError();
}

} // namespace

// root_ is built from folder_, so folder_ must stay declared before it.
ShopMachine::ShopMachine() : root_((folder_.path() + QStringLiteral("/machine")).toStdString()) {
    previousRootVariable_ = qgetenv("TALVORA_SIM_ROOT");
    qputenv("TALVORA_SIM_ROOT", QByteArray::fromStdString(root_.folder().string()));
    presetSummary_ = runScript({QStringLiteral("--fresh")});

    // The world server goes with this process even when a time limit kills it.
    world_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    world_.start(toolPath(QStringLiteral("talvora-world-server")),
                 {QStringLiteral("--root"), QString::fromStdString(root_.folder().string()),
                  QStringLiteral("--port"), QStringLiteral("0")});
    const QDeadlineTimer deadline(60000);
    // The first complete line is taken as the sign that the server is up; an early exit or 60
    // seconds without one raises.
    while (!world_.canReadLine()) {
        if (world_.state() == QProcess::NotRunning || deadline.hasExpired()) {
            throw std::runtime_error("the world server did not start");
        }
        world_.waitForReadyRead(100);
    }
    outputs_ += world_.readLine();
    presetSummary_ += runScript({QStringLiteral("publish")});
}

ShopMachine::~ShopMachine() {
    sim::killAllServices(root_);
    world_.kill();
    world_.waitForFinished();
    // A null array means the variable was not set at all, which differs from set but empty.
    if (previousRootVariable_.isNull()) {
        qunsetenv("TALVORA_SIM_ROOT");
    } else {
        qputenv("TALVORA_SIM_ROOT", previousRootVariable_);
    }
}

QByteArray ShopMachine::runScript(const QStringList& arguments) {
    QProcess script;
    script.start(QStringLiteral(TALVORA_SOURCE_DIR "/scripts/preset-machine"),
                 QStringList{QStringLiteral("--build"), QStringLiteral(TALVORA_TOOLS_BIN_DIR)} +
                     arguments);
    return finish(script, QStringLiteral("scripts/preset-machine"));
}

QString ShopMachine::hostPath(const QString& windowsPath) const {
    return QString::fromStdString(sim::SimPaths(root_).toHost(windowsPath.toStdString()).string());
}

QByteArray ShopMachine::readFile(const QString& windowsPath) const {
    QFile file(hostPath(windowsPath));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString ShopMachine::runTool(const QString& tool, const QStringList& arguments) {
    QProcess process;
    process.start(toolPath(tool), QStringList{QStringLiteral("--root"),
                                              QString::fromStdString(root_.folder().string())} +
                                      arguments);
    const QByteArray output = finish(process, tool);
    outputs_ += output;
    return QString::fromUtf8(output);
}

std::vector<nlohmann::json> ShopMachine::worldRequests() const {
    return readJsonLines(root_.folder() / "world" / "requests.jsonl");
}

std::vector<nlohmann::json> ShopMachine::toolJournal() const {
    return readJsonLines(root_.journalFile());
}

QByteArray ShopMachine::processOutputs() {
    // Gives late output up to 100 ms to arrive. The buffer is never emptied, so a second call
    // returns the earlier text too.
    world_.waitForReadyRead(100);
    outputs_ += world_.readAllStandardOutput();
    outputs_ += world_.readAllStandardError();
    return outputs_;
}
