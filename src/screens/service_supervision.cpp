/*
 * Turns successive status reads into one health summary. Each observe method stores one kind of
 * evidence, and health() combines them without changing any of it. Crashes from the log take
 * precedence over restarts inferred from changing process ids.
 */
#include "service_supervision.h"

#include "platform/scm.h"

#include <algorithm>

namespace {

constexpr qint64 day = qint64{24} * 3600;
constexpr qint64 hour = 3600;

// Relies on the newest-first order: it stops at the first entry recent enough, and one exactly at
// the limit stays.
void dropOlderThan(QList<QDateTime>& newestFirst, const QDateTime& limit) {
    while (!newestFirst.isEmpty() && newestFirst.last() < limit) {
        newestFirst.removeLast();
    }
}

} // namespace

void ServiceSupervision::observeProcess(
    const std::optional<WindowsServiceManager::ServiceProcess>& process, const QDateTime& now) {
    if (!process) {
        return;
    }
    // An aborted or still pending stop leaves the flag alone, so process ids 100, 0, 200 count as
    // a restart; a clean stop in between makes 200 a plain start.
    if (process->processId == 0) {
        if (process->state == platform::service_state::Stopped &&
            process->win32ExitCode != platform::scm_error::ProcessAborted) {
            stoppedCleanly_ = true;
        }
        return;
    }
    if (lastProcessId_ != 0 && process->processId != lastProcessId_ && !stoppedCleanly_) {
        seenRestarts_.prepend(now);
    }
    lastProcessId_ = process->processId;
    stoppedCleanly_ = false;
    dropOlderThan(seenRestarts_, now.addSecs(-day));
}

void ServiceSupervision::observeCrashTimes(std::optional<QList<QDateTime>> crashTimes) {
    crashesRead_ = true;
    loggedCrashes_ = std::move(crashTimes);
}

void ServiceSupervision::observeAnswer(std::optional<bool> answered, const QDateTime& now) {
    if (!answered) {
        answered_.reset();
        silentSince_ = QDateTime();
        return;
    }
    if (*answered) {
        silentSince_ = QDateTime();
    } else if (!silentSince_.isValid()) {
        // Set by the first silent read only, so silent reads at 0, 10 and 30 seconds add up to 30
        // seconds.
        silentSince_ = now;
    }
    answered_ = answered;
}

ServiceHealth ServiceSupervision::health(const QDateTime& now) const {
    ServiceHealth health;
    health.readAt = now;
    if (answered_) {
        health.answer =
            *answered_ ? ServiceHealth::Answer::Answering : ServiceHealth::Answer::Silent;
        if (!*answered_) {
            // A clock set back would give a negative duration; it counts as 0.
            health.silentFor = std::chrono::seconds(std::max<qint64>(0, silentSince_.secsTo(now)));
            health.silentTooLong = health.silentFor >= silenceThatMatters;
        }
    }
    // Until observeCrashTimes() has been called once, the restart fields keep their defaults.
    if (!crashesRead_) {
        return health;
    }
    QList<QDateTime> restarts = loggedCrashes_ ? *loggedCrashes_ : seenRestarts_;
    // Trimmed again on a copy, since the list ages between two reads of the log.
    dropOlderThan(restarts, now.addSecs(-day));
    health.restartsSeenByTheDashboard = !loggedCrashes_;
    health.restartsInTheLastHour = int(std::count_if(
        restarts.begin(), restarts.end(),
        [limit = now.addSecs(-hour)](const QDateTime& time) { return time >= limit; }));
    health.crashLoop = health.restartsInTheLastHour >= crashLoopRestarts;
    health.restarts = std::move(restarts);
    return health;
}
