/*
 * Lets SimPrograms run the program, then appends its name and output to a list that the caller
 * owns and that must outlive this object. The coroutine and the blocking call both end in keep, so
 * a run is recorded once it has finished.
 */
#include "recording_programs.h"

RecordingPrograms::RecordingPrograms(sim::SimRoot root, QList<ProgramOutput>& outputs)
    : SimPrograms(std::move(root), sim::defaultToolsFolder()), outputs_(outputs) {}

QCoro::Task<platform::ProgramResult>
RecordingPrograms::run(QString program, QStringList arguments,
                       std::optional<platform::ExtraVariable> extra,
                       std::optional<std::chrono::milliseconds> timeLimit) {
    // The name is copied because program is moved into the base call before keep needs it.
    const QString name = program;
    platform::ProgramResult result = co_await SimPrograms::run(
        std::move(program), std::move(arguments), std::move(extra), timeLimit);
    keep(name, result);
    co_return result;
}

platform::ProgramResult RecordingPrograms::runAndWait(const QString& program,
                                                      const QStringList& arguments) {
    platform::ProgramResult result = SimPrograms::runAndWait(program, arguments);
    keep(program, result);
    return result;
}

void RecordingPrograms::keep(const QString& program, const platform::ProgramResult& result) {
    outputs_.append({program, result.standardOutput + result.standardError});
}
