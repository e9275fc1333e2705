#pragma once

#include <QCoroTask>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>

#include "app_error.h"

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
class Programs {
public:
    virtual ~Programs() = default;

    virtual QCoro::Task<ProgramResult> run(QString program, QStringList arguments,
                                           std::optional<ExtraVariable> extra = std::nullopt);
    // Waits on the caller's thread; for the few checks that must answer at once.
    virtual ProgramResult runAndWait(const QString& program, const QStringList& arguments);

protected:
    // The file to start for a program name or a Windows path.
    virtual QString locate(const QString& program) const;
    virtual QProcessEnvironment environment() const;
    virtual QString decodeOutput(const QByteArray& bytes) const;

private:
    void prepare(class QProcess& process, const QString& program, const QStringList& arguments,
                 const std::optional<ExtraVariable>& extra) const;
};

Programs& programs();
std::unique_ptr<Programs> installPrograms(std::unique_ptr<Programs> programs);
// The programs backend of this build (the stand-in tools on the simulated machine).
std::unique_ptr<Programs> makeDefaultPrograms();

} // namespace platform
