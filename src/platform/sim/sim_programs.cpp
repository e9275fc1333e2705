/*
 * Resolves program names and Windows paths to host executables for the simulated machine, and
 * supplies the environment and output decoding for running them. locate is the entry point: a
 * drive path is translated directly, sqlcmd goes through a search driven by the machine's
 * settings, and other known tools are taken from the tools folder. The settings are requested from
 * the root during each call that needs them and are not kept in the object. makeDefaultPrograms
 * builds the instance from the process environment.
 */
#include "sim_programs.h"

#include "../search_path.h"
#include "../trusted_tool.h"
#include "../utf.h"
#include "sim_code_page.h"
#include "sim_paths.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace sim {

SimPrograms::SimPrograms(SimRoot root, QString toolsFolder)
    : root_(std::move(root)), toolsFolder_(std::move(toolsFolder)) {}

QString defaultToolsFolder() {
    // A variable set to an empty string counts as unset.
    const QString fromEnvironment = qEnvironmentVariable("TALVORA_SIM_TOOLS");
    return fromEnvironment.isEmpty() ? QStringLiteral(TALVORA_SIM_TOOLS_DIR) : fromEnvironment;
}

namespace {

// Gives a form for comparison only, not for opening: "C:/Tools/SqlCmd.exe" and
// "c:\tools\sqlcmd.EXE" both become "c:\tools\sqlcmd.exe".
std::string folded(std::string path) {
    std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) {
        return c == '/' ? '\\' : static_cast<char>(std::tolower(c));
    });
    return path;
}

std::vector<std::string> pathFolders(const std::string& pathVariable) {
    const std::u16string text = platform::toUtf16(pathVariable);
    std::vector<std::string> folders;
    for (const std::wstring& folder :
         platform::searchPathFolders(std::wstring(text.begin(), text.end()))) {
        folders.push_back(platform::toUtf8(std::u16string(folder.begin(), folder.end())));
    }
    return folders;
}

} // namespace

// The machine's sqlcmd lies in its "sqlcmdFolder" (by default where the
// variant's setup puts it), which its setup recorded in the registry
// ("sqlToolsRegistry": SQL Server's own tools are recorded, go-sqlcmd is not)
// and which is on the manager's "path". Another sqlcmd.exe on the simulated
// drives is run as the file it is, when it is chosen.
std::optional<QString> SimPrograms::locateSqlcmd() const {
    const nlohmann::json settings = root_.settings();
    const std::string variant = settings.value("sqlcmd", "odbc");
    if (variant == "none") {
        return std::nullopt;
    }
    const std::string installed = settings.value(
        "sqlcmdFolder", variant == "go"
                            ? std::string("C:\\Program Files\\SqlCmd")
                            : std::string("C:\\Program Files\\Microsoft SQL Server\\Client "
                                          "SDK\\ODBC\\170\\Tools\\Binn"));
    const std::string installedFile = folded(installed + "\\sqlcmd.exe");
    // With the "go" variant nothing is recorded by default, so sqlcmd can be found only through
    // the path, whose default ends with the install folder.
    const std::vector<std::string> recorded =
        settings.value("sqlToolsRegistry", variant == "go" ? std::vector<std::string>{}
                                                           : std::vector<std::string>{installed});
    const std::vector<std::string> searched =
        pathFolders(settings.value("path", "C:\\Windows\\system32;C:\\Windows;" + installed));
    const SimPaths machine(root_);
    const platform::TrustedTool sqlcmd = platform::findTrustedTool(
        "sqlcmd.exe", recorded, searched,
        [&](const std::string& candidate) {
            // The installed sqlcmd counts as present even with no such file on the simulated
            // drives, because the tool from toolsFolder_ stands for it. Other candidates must be
            // real files.
            return folded(candidate) == installedFile ||
                   QFileInfo(QString::fromStdString(machine.toHost(candidate).string())).isFile();
        },
        [&](const std::string& entry) {
            return std::optional<std::string>(machine.securityDescriptorOf(machine.toHost(entry)));
        });
    if (!sqlcmd.path) {
        // A candidate that was found but refused raises an error with the reason; finding nothing
        // returns nullopt, as the "none" variant does.
        if (!sqlcmd.refusal.empty()) {
            throw platform::ProgramError(QStringLiteral("Impossible de lancer sqlcmd: ") +
                                         QString::fromStdString(sqlcmd.refusal));
        }
        return std::nullopt;
    }
    // The result may be spelled as in the path variable, so it is folded before the comparison.
    // The installed file maps to the tools folder, another one to its own host file.
    if (folded(*sqlcmd.path) == installedFile) {
        return QDir(toolsFolder_).filePath(QStringLiteral("sqlcmd"));
    }
    return QString::fromStdString(machine.toHost(*sqlcmd.path).string());
}

std::optional<QString> SimPrograms::locate(const QString& program) const {
    // Recognises only paths with a colon in second place. A network path does not match and is
    // looked up as a tool name instead.
    const bool isWindowsPath = program.size() > 2 && program.at(1) == QLatin1Char(':');
    if (isWindowsPath) {
        return QString::fromStdString(SimPaths(root_).toHost(program.toStdString()).string());
    }
    const std::optional<platform::ToolKind> kind = platform::toolKind(program);
    if (!kind) {
        return std::nullopt;
    }
    if (kind == platform::ToolKind::OnPath) {
        return locateSqlcmd();
    }
    // Lower-cased first so that the suffix matches in any case: "Tool.EXE" becomes "tool", the
    // file name expected in the tools folder.
    QString name = program.toLower();
    if (name.endsWith(QStringLiteral(".exe"))) {
        name.chop(4);
    }
    return QDir(toolsFolder_).filePath(name);
}

QProcessEnvironment SimPrograms::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child inherits this process's environment, and the root is set explicitly so that it
    // works on the same machine even if this object was built with another root.
    env.insert(QStringLiteral("TALVORA_SIM_ROOT"), QString::fromStdString(root_.folder().string()));
    return env;
}

QString SimPrograms::decodeConsoleOutput(const QByteArray& bytes) const {
    // Falls back to code page 850 when the machine's settings do not name one.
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
