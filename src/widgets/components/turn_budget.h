#pragma once

#include <QCoroTask>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <chrono>

// Long work on the interface's thread, done in small pieces: once a turn of
// the event loop has used its budget, the work waits for the next turn, so
// that the window keeps drawing and answering. The budget is a quarter of a
// 60 Hz frame: what the work leaves behind (showing, laying out and painting
// what it added) runs in the same turn.
class TurnBudget {
public:
    TurnBudget() { clock_.start(); }

    bool spent() const { return clock_.elapsed() >= budgetMilliseconds; }

    // Resumes on a later turn of the event loop, with a fresh budget.
    QCoro::Task<> nextTurn() {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        clock_.restart();
    }

private:
    static constexpr qint64 budgetMilliseconds = 4;
    QElapsedTimer clock_;
};
