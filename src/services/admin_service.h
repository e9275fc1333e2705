#pragma once

#include <QCoroTask>
#include <optional>

// Whether the manager runs with administrator rights, and its elevated restart.
class AdminService {
public:
    // Asked once per process: a running process cannot gain or lose its
    // elevation, and asking means waiting for `net` on the caller's thread.
    static bool isRunningAsAdmin();
    // Starts an elevated copy of the manager and, once it runs, ends this one
    // half a second later. False when the user declines the elevation.
    static QCoro::Task<bool> restartAsAdmin();

private:
    // Tests stand for a new process by forgetting the answer.
    friend class AdminServiceTestAccess;

    static std::optional<bool>& knownAnswer();
    static bool askWindows();
    static QCoro::Task<> endProcessSoon();
};
