/*
 * Builds hooks that record what the screen would have been asked to show. They hold the recorder's
 * address, so it must outlive them and stay in place; assigning a new value to it resets the
 * records without breaking them.
 */
#include "state_recorder.h"

#include <QCoroTimer>

namespace {

QCoro::Task<> nextTurn(int& counter, std::function<void()> look = {}) {
    ++counter;
    if (look) {
        look();
    }
    // Even a sleep of zero goes through the event loop, so the caller resumes on a later turn,
    // after the count and the look.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

QCoro::Task<bool> answer(int& counter, bool value) {
    ++counter;
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_return value;
}

} // namespace

HomeScreenHooks StateRecorder::hooks() {
    return HomeScreenHooks{
        .waitForFrame = [this] { return nextTurn(frames, atEachFrame); },
        .notify =
            [this](const QString& text, HomeScreenHooks::Tone tone,
                   std::chrono::milliseconds duration) {
                notices.append({text, tone, duration});
            },
        .askToConfigure = [this] { return answer(questions, configureAnswer); },
        .showConfigScreen = [this] { return nextTurn(configScreens); },
        .showLogDialog =
            [this](const QString& path, const QString& text,
                   const std::optional<LogPosition>& followFrom) {
                logDialogs.append({path, text, followFrom});
            },
        .showReportCreated = [this](const QString& reportPath) { reports.append(reportPath); },
        .endProcess = {},
    };
}
