#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

// What the service card says of the service beyond its state: whether the
// API answers while the service runs, its restarts of the last day, and a
// crash loop. The home screen passes it in; the card words it.
struct ServiceHealth {
    enum class Answer { Unknown, Answering, Silent };

    // Unknown while the service does not run or before the first probe.
    Answer answer = Answer::Unknown;
    // While Silent: since the last answer, or since the first probe.
    std::chrono::seconds silentFor{0};
    // Silent for long enough that it needs the user's eye.
    bool silentTooLong = false;
    // The restarts of the last 24 hours, newest first; absent until read.
    std::optional<QList<QDateTime>> restarts;
    // The System log could not be read: the restarts are those the dashboard
    // itself saw, from the changes of the service's process.
    bool restartsSeenByTheDashboard = false;
    int restartsInTheLastHour = 0;
    // Restarting again and again: three times or more within the last hour.
    bool crashLoop = false;
    // When the figures were taken.
    QDateTime readAt;
};

namespace service_health {

// "12 s", "4 min", "2 h 05"; "3 j" from a day on.
QString durationText(std::chrono::seconds duration);
// "L'API répond" or "L'API ne répond pas depuis 40 s".
QString answerText(const ServiceHealth& health);
// "Aucun redémarrage en 24 h", or "2 redémarrages en 24 h, le dernier à
// 14:32" (local time; "hier à" for the day before).
QString restartsText(const QList<QDateTime>& restarts, const QDateTime& now);
// The crash loop box's grey line.
QString crashLoopText(int restartsInTheLastHour);

} // namespace service_health
