/*
 * Starts another program and learns through a file, which that program creates in confirmStarted,
 * that it is up. The object owns the process and kills it on destruction unless release was called
 * first.
 */
#include "trial_start.h"

#include "platform/clock.h"
#include "services/windows/host_files.h"

#include <QFile>
#include <QProcess>

using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds pollInterval = 200ms;

} // namespace

TrialStart::TrialStart(const QString& program, const QString& startedFile,
                       const QProcessEnvironment& extra)
    : process_(std::make_unique<QProcess>()), startedFile_(startedFile) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(startedFileVariable), startedFile);
    // Inserted last, so an extra variable replaces an inherited one of the same name.
    environment.insert(extra);
    process_->setProcessEnvironment(environment);
    process_->setProcessChannelMode(QProcess::ForwardedChannels);
    process_->setProgram(host_files::hostPath(program));
    process_->start();
    process_->closeWriteChannel();
}

TrialStart::~TrialStart() {
    if (process_) {
        kill();
    }
}

QCoro::Task<TrialStart::Outcome> TrialStart::waitForStart(std::chrono::milliseconds limit) {
    // The file is looked for before the process state, so a program that reported its start and
    // then ended counts as Started. Time is counted in pauses: a limit of 1000 ms gives six looks
    // with five pauses of 200 ms between them.
    for (std::chrono::milliseconds waited{0};; waited += pollInterval) {
        if (host_files::isFile(startedFile_)) {
            co_return Outcome::Started;
        }
        if (process_->state() == QProcess::NotRunning) {
            co_return Outcome::Ended;
        }
        if (waited >= limit) {
            co_return Outcome::TimedOut;
        }
        co_await platform::clock().sleep(pollInterval);
    }
}

void TrialStart::kill() {
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(5000);
    }
}

// This leaves process_ null, so waitForStart and kill must not be called afterwards; the
// destructor tests for it.
void TrialStart::release() {
    // Never destroyed: a QProcess ends its program when it goes away.
    static_cast<void>(process_.release());
}

void confirmStarted() {
    const QString startedFile = qEnvironmentVariable(TrialStart::startedFileVariable);
    if (startedFile.isEmpty()) {
        return;
    }
    QFile file(host_files::hostPath(startedFile));
    // NewOnly makes the opening fail when the file already exists, so existing content is never
    // overwritten.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        file.close();
    }
}
