/*
 * Starts external programs through QProcess and turns their exit code and output bytes into a
 * ProgramResult. Both the awaited run and the blocking runAndWait go through prepare, which
 * settles the file, environment and input, and end in resultOf, which decodes the output. The
 * virtual locate, environment and decodeConsoleOutput have plain defaults here that a backend can
 * override for its machine. The active backend sits in one static slot, filled on first use unless
 * installPrograms filled it before.
 */
#include "programs.h"

#include <QCoroSignal>
#include <QProcess>
#include <QStringDecoder>
#include <QTimer>

namespace platform {
namespace {

std::unique_ptr<Programs>& current() {
    static std::unique_ptr<Programs> instance;
    return instance;
}

// The coroutine in run can resume from inside the process's own finished signal; deleting the
// sender there would pull it from under the emitting code, so deletion waits for the event loop.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

ProgramError cannotStart(const QString& program, const QString& reason) {
    return ProgramError(QStringLiteral("Impossible de lancer %1: %2").arg(program, reason));
}

QString withoutExeSuffix(const QString& program) {
    QString name = program.toLower();
    if (name.endsWith(QStringLiteral(".exe"))) {
        name.chop(4);
    }
    return name;
}

} // namespace

// Compares the bare name without regard to case: "SqlCmd.EXE" becomes "sqlcmd" and gives OnPath. A
// full path keeps its folders, matches no name and gives nullopt.
std::optional<ToolKind> toolKind(const QString& program) {
    const QString name = withoutExeSuffix(program);
    static const QStringList systemTools = {QStringLiteral("reg"), QStringLiteral("sc"),
                                            QStringLiteral("net"), QStringLiteral("whoami"),
                                            QStringLiteral("icacls")};
    if (systemTools.contains(name)) {
        return ToolKind::System;
    }
    if (name == QStringLiteral("powershell")) {
        return ToolKind::PowerShell;
    }
    if (name == QStringLiteral("sqlcmd")) {
        return ToolKind::OnPath;
    }
    return std::nullopt;
}

Programs& programs() {
    if (!current()) {
        current() = makeDefaultPrograms();
    }
    return *current();
}

// Returns the previous backend, null when none was installed or built yet. Installing null empties
// the slot, so the next programs() call builds the default again.
std::unique_ptr<Programs> installPrograms(std::unique_ptr<Programs> programs) {
    std::swap(current(), programs);
    return programs;
}

std::optional<QString> Programs::locate(const QString& program) const {
    return program;
}

QProcessEnvironment Programs::environment() const {
    return QProcessEnvironment::systemEnvironment();
}

QString Programs::decodeConsoleOutput(const QByteArray& bytes) const {
    QStringDecoder decoder(QStringDecoder::System);
    return decoder.decode(bytes);
}

// A decoding error discards the UTF-8 attempt as a whole and the same bytes are decoded again from
// the start, so one text never mixes two encodings.
QString Programs::decodeOutput(const QString& program, const QByteArray& bytes) const {
    if (toolKind(program) == ToolKind::OnPath) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        QString text = utf8.decode(bytes);
        if (!utf8.hasError()) {
            return text;
        }
    }
    return decodeConsoleOutput(bytes);
}

void Programs::prepare(QProcess& process, const QString& program, const QStringList& arguments,
                       const std::optional<ExtraVariable>& extra) const {
    const std::optional<QString> file = locate(program);
    if (!file) {
        throw cannotStart(program, QStringLiteral("programme introuvable sur cet ordinateur"));
    }
    QProcessEnvironment env = environment();
    // Inserted last, so the extra value replaces an inherited variable of the same name.
    if (extra) {
        env.insert(extra->name, extra->value);
    }
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProgram(*file);
    process.setArguments(arguments);
}

ProgramResult Programs::resultOf(const QString& program, QProcess& process) const {
    ProgramResult result;
    // After a crash or a kill exitCode() means nothing, so -1 stands for it.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardOutput = decodeOutput(program, process.readAllStandardOutput());
    result.standardError = decodeOutput(program, process.readAllStandardError());
    return result;
}

// The parameters are taken by value because the coroutine's frame must own them: the caller's
// strings may be gone when it resumes.
QCoro::Task<ProgramResult> Programs::run(QString program, QStringList arguments,
                                         std::optional<ExtraVariable> extra,
                                         std::optional<std::chrono::milliseconds> timeLimit) {
    std::unique_ptr<QProcess, DeleteLater> process(new QProcess);
    prepare(*process, program, arguments, extra);
    process->start();
    // Returns at once when the program cannot be started (an awaited start would
    // sit out its whole timeout); the exec itself takes no time worth awaiting.
    if (!process->waitForStarted(-1)) {
        throw cannotStart(program, process->errorString());
    }
    bool timedOut = false;
    QTimer limit;
    if (timeLimit) {
        limit.setSingleShot(true);
        // The captured references point into the coroutine frame, which outlives the wait. The
        // timer is declared after the process and so is destroyed first.
        QObject::connect(&limit, &QTimer::timeout, process.get(), [&timedOut, &process] {
            timedOut = true;
            process->kill();
        });
        limit.start(*timeLimit);
    }
    // finished, not stateChanged: a private signal's null tag argument trips UBSan.
    if (process->state() != QProcess::NotRunning) {
        // Awaited only while the process still runs: once finished has been emitted, nothing would
        // wake the coroutine.
        co_await qCoro(process.get(), &QProcess::finished);
    }
    // Tested before the result is built, or a killed program would come back as an ordinary result
    // with exit code -1.
    if (timedOut) {
        throw ProgramError(
            QStringLiteral("%1 n'a pas répondu dans le temps imparti et a été arrêté")
                .arg(program));
    }
    co_return resultOf(program, *process);
}

ProgramResult Programs::runAndWait(const QString& program, const QStringList& arguments) {
    QProcess process;
    prepare(process, program, arguments, std::nullopt);
    process.start();
    if (!process.waitForStarted(-1)) {
        throw cannotStart(program, process.errorString());
    }
    // Waits without any time limit, so a program that never ends blocks the calling thread for
    // good.
    process.waitForFinished(-1);
    return resultOf(program, process);
}

} // namespace platform
