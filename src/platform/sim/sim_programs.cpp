#include "sim_programs.h"

#include <QDir>
#include <QFileInfo>

#include "sim_paths.h"

namespace sim {

SimPrograms::SimPrograms(SimRoot root, QString toolsFolder)
    : root_(std::move(root)), toolsFolder_(std::move(toolsFolder)) {}

QString defaultToolsFolder() {
    const QString fromEnvironment = qEnvironmentVariable("TALVORA_SIM_TOOLS");
    return fromEnvironment.isEmpty() ? QStringLiteral(TALVORA_SIM_TOOLS_DIR) : fromEnvironment;
}

QString SimPrograms::locate(const QString& program) const {
    const bool isWindowsPath = program.size() > 2 && program.at(1) == QLatin1Char(':');
    if (isWindowsPath) {
        return QString::fromStdString(SimPaths(root_).toHost(program.toStdString()).string());
    }
    QString name = program.toLower();
    if (name.endsWith(QStringLiteral(".exe"))) {
        name.chop(4);
    }
    // Only the stand-in tools exist on this machine; anything else fails to start.
    return QDir(toolsFolder_).filePath(name);
}

QProcessEnvironment SimPrograms::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TALVORA_SIM_ROOT"), QString::fromStdString(root_.folder().string()));
    return env;
}

QString SimPrograms::decodeOutput(const QByteArray& bytes) const { return QString::fromUtf8(bytes); }

} // namespace sim

namespace platform {

std::unique_ptr<Programs> makeDefaultPrograms() {
    return std::make_unique<sim::SimPrograms>(sim::SimRoot::fromEnvironment(), sim::defaultToolsFolder());
}

} // namespace platform
