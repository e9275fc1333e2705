#pragma once

#include <QCoroTask>
#include <QProcessEnvironment>
#include <QString>
#include <chrono>
#include <memory>

class QProcess;

// A version of the manager started by the one running now, which watches it
// until its window has drawn its first frame. The started program learns
// where to say so from the variable TALVORA_STARTED_FILE (a Windows path),
// and creates that file then (see confirmStarted).
class TrialStart {
public:
    enum class Outcome { Started, Ended, TimedOut };

    static constexpr const char* startedFileVariable = "TALVORA_STARTED_FILE";
    // Set for a previous version put back after a new one failed to start:
    // the version that failed.
    static constexpr const char* failedVersionVariable = "TALVORA_FAILED_VERSION";

    // Starts the program (a Windows path) with the extra variables. Its
    // output goes where this process's goes, so that it outlives this one.
    TrialStart(const QString& program, const QString& startedFile,
               const QProcessEnvironment& extra);
    ~TrialStart();

    // Waits, through platform::clock(), until the program has drawn its
    // first frame, has ended, or the limit has passed.
    QCoro::Task<Outcome> waitForStart(std::chrono::milliseconds limit);
    // Ends the program and waits for it to go.
    void kill();
    // Lets the program run on after this process ends.
    void release();

private:
    std::unique_ptr<QProcess> process_;
    QString startedFile_;
};

// In a started manager: creates the file that TALVORA_STARTED_FILE names, if any.
void confirmStarted();
