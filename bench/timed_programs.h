#pragma once

#include "platform/programs.h"

#include <QElapsedTimer>
#include <memory>

// Wraps the installed programs backend and adds up how long each external
// tool run took, from its start to its result: the tools' own time, which a
// refresh cannot go below.
class TimedPrograms : public platform::Programs {
public:
    // Installs itself in place of the current backend, which it runs; the
    // platform owns it from then on.
    static TimedPrograms& install();

    double totalMilliseconds() const { return totalNanoseconds_ / 1e6; }
    int runCount() const { return runCount_; }
    void reset() {
        totalNanoseconds_ = 0;
        runCount_ = 0;
    }

    QCoro::Task<platform::ProgramResult>
    run(QString program, QStringList arguments,
        std::optional<platform::ExtraVariable> extra = std::nullopt,
        std::optional<std::chrono::milliseconds> timeLimit = std::nullopt) override {
        QElapsedTimer clock;
        clock.start();
        platform::ProgramResult result = co_await inner_->run(
            std::move(program), std::move(arguments), std::move(extra), timeLimit);
        totalNanoseconds_ += clock.nsecsElapsed();
        ++runCount_;
        co_return result;
    }

    platform::ProgramResult runAndWait(const QString& program,
                                       const QStringList& arguments) override {
        QElapsedTimer clock;
        clock.start();
        platform::ProgramResult result = inner_->runAndWait(program, arguments);
        totalNanoseconds_ += clock.nsecsElapsed();
        ++runCount_;
        return result;
    }

private:
    std::unique_ptr<platform::Programs> inner_;
    qint64 totalNanoseconds_ = 0;
    int runCount_ = 0;
};

inline TimedPrograms& TimedPrograms::install() {
    auto timed = std::make_unique<TimedPrograms>();
    TimedPrograms& installed = *timed;
    installed.inner_ = platform::installPrograms(std::move(timed));
    return installed;
}
