#pragma once

#include "platform/sim/sim_programs.h"

#include <QList>

// One run of a program: its name as the manager gave it, and what it wrote.
struct ProgramOutput {
    QString program;
    QString text;
};

// The machine's programs as the manager runs them, keeping each run's
// standard output and error for the secrets audit.
class RecordingPrograms : public sim::SimPrograms {
public:
    RecordingPrograms(sim::SimRoot root, QList<ProgramOutput>& outputs);

    QCoro::Task<platform::ProgramResult>
    run(QString program, QStringList arguments,
        std::optional<platform::ExtraVariable> extra = std::nullopt,
        std::optional<std::chrono::milliseconds> timeLimit = std::nullopt) override;
    platform::ProgramResult runAndWait(const QString& program,
                                       const QStringList& arguments) override;

private:
    void keep(const QString& program, const platform::ProgramResult& result);

    QList<ProgramOutput>& outputs_;
};
