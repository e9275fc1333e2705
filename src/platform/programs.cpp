#include "programs.h"

#include <QProcess>
#include <QStringDecoder>
#include <QCoroSignal>

namespace platform {
namespace {

std::unique_ptr<Programs>& current() {
    static std::unique_ptr<Programs> instance;
    return instance;
}

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

ProgramError cannotStart(const QString& program, const QProcess& process) {
    return ProgramError(QStringLiteral("Impossible de lancer %1: %2").arg(program, process.errorString()));
}

} // namespace

Programs& programs() {
    if (!current()) {
        current() = makeDefaultPrograms();
    }
    return *current();
}

std::unique_ptr<Programs> installPrograms(std::unique_ptr<Programs> programs) {
    std::swap(current(), programs);
    return programs;
}

QString Programs::locate(const QString& program) const { return program; }

QProcessEnvironment Programs::environment() const { return QProcessEnvironment::systemEnvironment(); }

QString Programs::decodeOutput(const QByteArray& bytes) const {
    QStringDecoder decoder(QStringDecoder::System);
    return decoder.decode(bytes);
}

void Programs::prepare(QProcess& process, const QString& program, const QStringList& arguments,
                       const std::optional<ExtraVariable>& extra) const {
    QProcessEnvironment env = environment();
    if (extra) {
        env.insert(extra->name, extra->value);
    }
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProgram(locate(program));
    process.setArguments(arguments);
}

QCoro::Task<ProgramResult> Programs::run(QString program, QStringList arguments, std::optional<ExtraVariable> extra) {
    std::unique_ptr<QProcess, DeleteLater> process(new QProcess);
    prepare(*process, program, arguments, extra);
    process->start();
    // Returns at once when the program cannot be started (an awaited start would
    // sit out its whole timeout); the exec itself takes no time worth awaiting.
    if (!process->waitForStarted(-1)) {
        throw cannotStart(program, *process);
    }
    // finished, not stateChanged: a private signal's null tag argument trips UBSan.
    if (process->state() != QProcess::NotRunning) {
        co_await qCoro(process.get(), &QProcess::finished);
    }
    ProgramResult result;
    result.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    result.standardOutput = decodeOutput(process->readAllStandardOutput());
    result.standardError = decodeOutput(process->readAllStandardError());
    co_return result;
}

ProgramResult Programs::runAndWait(const QString& program, const QStringList& arguments) {
    QProcess process;
    prepare(process, program, arguments, std::nullopt);
    process.start();
    if (!process.waitForStarted(-1)) {
        throw cannotStart(program, process);
    }
    process.waitForFinished(-1);
    ProgramResult result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardOutput = decodeOutput(process.readAllStandardOutput());
    result.standardError = decodeOutput(process.readAllStandardError());
    return result;
}

} // namespace platform
