#pragma once

#include "app_error.h"

#include <QCoroTask>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

namespace platform {

struct ProgramResult {
    int exitCode = 0;
    QString standardOutput;
    QString standardError;
};

// The program could not be started at all.
class ProgramError : public AppError {
public:
    using AppError::AppError;
};

// One extra environment variable for the run (the name only ever reaches logs).
struct ExtraVariable {
    QString name;
    QString value;
};

// Runs external programs with an argument list, never through a shell. Their
// standard input is closed, so a program that asks for input gets end of file.
//
// A program is a Windows path or the name of a tool the manager uses: the
// system's own tools ("reg", "sc", "net", "whoami", "icacls", "powershell")
// are started from the system's folders, never found by a search that would
// look in the manager's or the current folder first; "sqlcmd" is looked for
// on the PATH only. Console tools write in the OEM code page; sqlcmd's output
// is read as UTF-8 when it is valid UTF-8 (go-sqlcmd writes UTF-8, the older
// sqlcmd the console's page).
class Programs {
public:
    virtual ~Programs() = default;

    // A program still running at the time limit is ended and the run raises
    // ProgramError.
    virtual QCoro::Task<ProgramResult>
    run(QString program, QStringList arguments, std::optional<ExtraVariable> extra = std::nullopt,
        std::optional<std::chrono::milliseconds> timeLimit = std::nullopt);
    // Waits on the caller's thread; for the few checks that must answer at once.
    virtual ProgramResult runAndWait(const QString& program, const QStringList& arguments);

protected:
    // The file to start for a tool name or a Windows path; none when the
    // machine has no such program.
    virtual std::optional<QString> locate(const QString& program) const;
    virtual QProcessEnvironment environment() const;
    // Text that a console tool wrote, in the console's output code page.
    virtual QString decodeConsoleOutput(const QByteArray& bytes) const;

private:
    QString decodeOutput(const QString& program, const QByteArray& bytes) const;
    ProgramResult resultOf(const QString& program, class QProcess& process) const;
    void prepare(class QProcess& process, const QString& program, const QStringList& arguments,
                 const std::optional<ExtraVariable>& extra) const;
};

// The tools the manager starts by name.
enum class ToolKind { System, PowerShell, OnPath };
std::optional<ToolKind> toolKind(const QString& program);

Programs& programs();
std::unique_ptr<Programs> installPrograms(std::unique_ptr<Programs> programs);
// The programs backend of this build (the stand-in tools on the simulated machine).
std::unique_ptr<Programs> makeDefaultPrograms();

} // namespace platform
