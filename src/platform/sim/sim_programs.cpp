/*
 * Resolves a program to a host file, prepares its environment and decodes its output, all from one
 * SimRoot. Settings are read again on each use, so a change to machine.json takes effect without a
 * new object. makeDefaultPrograms builds the class from the machine and tools folder that the
 * environment names.
 */
#include "sim_programs.h"

#include "sim_code_page.h"
#include "sim_paths.h"

#include <QDir>
#include <QFileInfo>

namespace sim {

SimPrograms::SimPrograms(SimRoot root, QString toolsFolder)
    : root_(std::move(root)), toolsFolder_(std::move(toolsFolder)) {}

QString defaultToolsFolder() {
    const QString fromEnvironment = qEnvironmentVariable("TALVORA_SIM_TOOLS");
    return fromEnvironment.isEmpty() ? QStringLiteral(TALVORA_SIM_TOOLS_DIR) : fromEnvironment;
}

std::optional<QString> SimPrograms::locate(const QString& program) const {
    // C:\x.exe passes this test; a bare C: has only two characters and is looked up as a tool
    // name.
    const bool isWindowsPath = program.size() > 2 && program.at(1) == QLatin1Char(':');
    if (isWindowsPath) {
        return QString::fromStdString(SimPaths(root_).toHost(program.toStdString()).string());
    }
    const std::optional<platform::ToolKind> kind = platform::toolKind(program);
    if (!kind || (kind == platform::ToolKind::OnPath &&
                  root_.settings().value("sqlcmd", "odbc") == "none")) {
        return std::nullopt;
    }
    // Lowercasing comes first so that the suffix test also matches .EXE: SQLCMD.EXE ends up as
    // sqlcmd.
    QString name = program.toLower();
    if (name.endsWith(QStringLiteral(".exe"))) {
        name.chop(4);
    }
    return QDir(toolsFolder_).filePath(name);
}

QProcessEnvironment SimPrograms::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TALVORA_SIM_ROOT"), QString::fromStdString(root_.folder().string()));
    return env;
}

QString SimPrograms::decodeConsoleOutput(const QByteArray& bytes) const {
    const int codePage = root_.settings().value("oemCodePage", 850);
    return QString::fromStdString(codePageToUtf8(bytes.toStdString(), codePage));
}

} // namespace sim

namespace platform {

std::unique_ptr<Programs> makeDefaultPrograms() {
    return std::make_unique<sim::SimPrograms>(sim::SimRoot::fromEnvironment(),
                                              sim::defaultToolsFolder());
}

} // namespace platform
