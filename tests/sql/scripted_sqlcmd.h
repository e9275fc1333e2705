#pragma once

#include "platform/programs.h"

#include <deque>

// sqlcmd answering from a script, for outcomes the simulated server cannot
// give on demand (a count printed as text, a failure without any error text).
// Once the script is spent, every run fails.
class ScriptedSqlcmd : public platform::Programs {
public:
    explicit ScriptedSqlcmd(std::deque<platform::ProgramResult> replies)
        : replies_(std::move(replies)) {}

    QCoro::Task<platform::ProgramResult>
    run(QString, QStringList, std::optional<platform::ExtraVariable>,
        std::optional<std::chrono::milliseconds> timeLimit) override {
        timeLimits.push_back(timeLimit);
        platform::ProgramResult reply =
            replies_.empty() ? platform::ProgramResult{1, {}, {}} : replies_.front();
        if (!replies_.empty()) {
            replies_.pop_front();
        }
        co_return reply;
    }

    // The time limit given to each run.
    std::vector<std::optional<std::chrono::milliseconds>> timeLimits;

private:
    std::deque<platform::ProgramResult> replies_;
};

inline platform::ProgramResult printed(const char* output) {
    return {0, QString::fromUtf8(output), {}};
}
