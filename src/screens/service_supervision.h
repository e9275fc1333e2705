#pragma once

#include "services/windows_service.h"
#include "widgets/service_health.h"

#include <QDateTime>
#include <QList>
#include <chrono>
#include <optional>

// What the dashboard learns of the service at each status read, beyond its
// state: whether the API answered, the crashes that the System log tells,
// and the changes of the service's process, which stand in for the log when
// it cannot be read. Plain logic, fed by HomeScreenState; time is given.
class ServiceSupervision {
public:
    // Silent for this long, a running API is shown in the error colour.
    static constexpr std::chrono::seconds silenceThatMatters{30};
    static constexpr int crashLoopRestarts = 3;

    // The service's process at a status read; absent when it could not be read.
    void observeProcess(const std::optional<WindowsServiceManager::ServiceProcess>& process,
                        const QDateTime& now);
    // The System log's crashes of the last day, newest first; absent when
    // the log could not be read.
    void observeCrashTimes(std::optional<QList<QDateTime>> crashTimes);
    // The probe's outcome; absent when the API was not probed (the service
    // does not run, or no HTTPS port is configured).
    void observeAnswer(std::optional<bool> answered, const QDateTime& now);

    ServiceHealth health(const QDateTime& now) const;

private:
    bool crashesRead_ = false;
    std::optional<QList<QDateTime>> loggedCrashes_;
    // Restarts seen from the process: newest first.
    QList<QDateTime> seenRestarts_;
    std::uint32_t lastProcessId_ = 0;
    // A stop that was no crash happened since lastProcessId_ was seen: the
    // next process is a start, not a restart.
    bool stoppedCleanly_ = false;
    std::optional<bool> answered_;
    QDateTime silentSince_;
};
