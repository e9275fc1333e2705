#include "../programs.h"
#include "win32_tool_paths.h"

namespace platform {
namespace {

class Win32Programs : public Programs {
protected:
    std::optional<QString> locate(const QString& program) const override {
        const std::optional<ToolKind> kind = toolKind(program);
        if (!kind) {
            // A full path, such as a downloaded installer's; a bare name would be searched for.
            const bool isPath =
                program.contains(QLatin1Char('\\')) || program.contains(QLatin1Char('/'));
            return isPath ? std::optional<QString>(program) : std::nullopt;
        }
        QString name = program.toLower();
        if (name.endsWith(QStringLiteral(".exe"))) {
            name.chop(4);
        }
        switch (*kind) {
        case ToolKind::System:
            return QString::fromStdWString(win32::systemToolPath(name.toStdWString()));
        case ToolKind::PowerShell:
            return QString::fromStdWString(win32::windowsPowerShellPath());
        case ToolKind::OnPath:
            break;
        }
        const platform::TrustedTool sqlcmd = win32::findSqlcmd();
        if (!sqlcmd.path && !sqlcmd.refusal.empty()) {
            throw ProgramError(QStringLiteral("Impossible de lancer %1: %2")
                                   .arg(program, QString::fromStdString(sqlcmd.refusal)));
        }
        return sqlcmd.path ? std::optional<QString>(QString::fromStdString(*sqlcmd.path))
                           : std::nullopt;
    }

    QString decodeConsoleOutput(const QByteArray& bytes) const override {
        return QString::fromStdWString(win32::decodeConsoleOutput(bytes.toStdString()));
    }
};

} // namespace

std::unique_ptr<Programs> makeDefaultPrograms() {
    return std::make_unique<Win32Programs>();
}

} // namespace platform
