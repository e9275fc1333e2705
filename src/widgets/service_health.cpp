/*
 * Words the service's health figures as short French phrases, holding no state and reading no
 * clock: the caller passes the current time in, and restart times are turned into local time here.
 */
#include "service_health.h"

namespace service_health {

QString durationText(std::chrono::seconds duration) {
    // Each limit is exclusive and the divisions drop the remainder: 59 gives "59 s", 60 gives "1
    // min", 3599 gives "59 min".
    const qint64 seconds = duration.count();
    if (seconds < 60) {
        return QStringLiteral("%1 s").arg(seconds);
    }
    if (seconds < 3600) {
        return QStringLiteral("%1 min").arg(seconds / 60);
    }
    if (seconds < qint64{24} * 3600) {
        // 7500 s is 2 whole hours with 300 s left, so 5 minutes, padded to two digits: "2 h 05".
        return QStringLiteral("%1 h %2")
            .arg(seconds / 3600)
            .arg((seconds % 3600) / 60, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1 j").arg(seconds / (qint64{24} * 3600));
}

QString answerText(const ServiceHealth& health) {
    if (health.answer == ServiceHealth::Answer::Answering) {
        return QStringLiteral("L'API répond");
    }
    return QStringLiteral("L'API ne répond pas depuis ") + durationText(health.silentFor);
}

QString restartsText(const QList<QDateTime>& restarts, const QDateTime& now) {
    if (restarts.isEmpty()) {
        return QStringLiteral("Aucun redémarrage en 24 h");
    }
    // Relies on the list being newest first; the empty case has already returned.
    const QDateTime last = restarts.first().toLocalTime();
    const QDate today = now.toLocalTime().date();
    // The list covers 24 hours, so a date other than today's is worded as the day before.
    const QString day = last.date() == today ? QStringLiteral("à") : QStringLiteral("hier à");
    const QString count = restarts.size() == 1
                              ? QStringLiteral("1 redémarrage")
                              : QStringLiteral("%1 redémarrages").arg(restarts.size());
    return count + QStringLiteral(" en 24 h, le dernier ") + day + QLatin1Char(' ') +
           last.toString(QStringLiteral("HH:mm"));
}

QString crashLoopText(int restartsInTheLastHour) {
    return QStringLiteral("%1 redémarrages en une heure. Le journal d'erreurs en dit souvent la "
                          "raison.")
        .arg(restartsInTheLastHour);
}

} // namespace service_health
