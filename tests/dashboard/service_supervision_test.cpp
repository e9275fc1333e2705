// What the dashboard concludes from its supervision readings, and how the
// card words it: a crash loop and the last day's restarts, the process
// changes that stand in for an unreadable System log, a silent API.
#include "platform/scm.h"
#include "screens/service_supervision.h"
#include "widgets/service_health.h"

#include <QtTest>

using namespace std::chrono_literals;
using Process = WindowsServiceManager::ServiceProcess;
using platform::service_state::Running;
using platform::service_state::Stopped;

namespace {

// A fixed moment, handed to the code as an argument, so the results do not depend on when the test
// runs. It is local time because the expected texts give hours of the day.
const QDateTime now = QDateTime(QDate(2026, 12, 15), QTime(14, 30), Qt::LocalTime);

// Keeps the order given, so a rising list gives the newest time first. For example 30 gives 14:00
// the same day, and 15 * 60 gives 23:30 the day before.
QList<QDateTime> minutesAgo(const QList<int>& minutes) {
    QList<QDateTime> times;
    for (const int minute : minutes) {
        times << now.addSecs(-60 * qint64(minute));
    }
    return times;
}

} // namespace

// Lets QVariant carry the type, and with it the QList of readings that addColumn() and QFETCH pass
// from the data function to the test.
Q_DECLARE_METATYPE(std::optional<Process>)

class ServiceSupervisionTest : public QObject {
    Q_OBJECT
private slots:
    void threeRestartsWithinAnHourAreACrashLoop_data() {
        QTest::addColumn<QList<int>>("minutesAgo");
        QTest::addColumn<int>("inTheLastHour");
        QTest::addColumn<bool>("crashLoop");
        QTest::addColumn<int>("inTheLastDay");
        QTest::newRow("none") << QList<int>{} << 0 << false << 0;
        QTest::newRow("three in the hour") << QList<int>{1, 20, 59} << 3 << true << 3;
        QTest::newRow("two in the hour") << QList<int>{1, 20} << 2 << false << 2;
        // 61 minutes falls outside the hour but inside the day: two count towards the loop, three
        // towards the day.
        QTest::newRow("the third past the hour") << QList<int>{1, 20, 61} << 2 << false << 3;
        // The restart 1441 minutes ago is dropped from the day's list, so three of the four
        // remain.
        QTest::newRow("one past the day") << QList<int>{1, 2, 3, 24 * 60 + 1} << 3 << true << 3;
    }
    void threeRestartsWithinAnHourAreACrashLoop() {
        QFETCH(QList<int>, minutesAgo);
        QFETCH(int, inTheLastHour);
        QFETCH(bool, crashLoop);
        QFETCH(int, inTheLastDay);
        ServiceSupervision supervision;
        // The :: is needed: QFETCH has declared a local variable of the same name, which hides the
        // function.
        supervision.observeCrashTimes(::minutesAgo(minutesAgo));

        const ServiceHealth health = supervision.health(now);

        QCOMPARE(health.restartsInTheLastHour, inTheLastHour);
        QCOMPARE(health.crashLoop, crashLoop);
        // An optional: it must hold a list before its size is read.
        QVERIFY(health.restarts);
        QCOMPARE(health.restarts->size(), inTheLastDay);
        QVERIFY(!health.restartsSeenByTheDashboard);
    }

    // observeCrashTimes() has not been called, so restarts holds no list at all. That is not an
    // empty list, which would say that there were none.
    void nothingIsSaidOfRestartsBeforeTheyAreRead() {
        ServiceSupervision supervision;
        supervision.observeProcess(Process{Running, 100, 0}, now);

        QVERIFY(!supervision.health(now).restarts);
    }

    // Without the System log, a new process id is a restart unless a stop
    // that was no crash came between.
    void withoutTheSystemLogANewProcessIsARestart_data() {
        QTest::addColumn<QList<std::optional<Process>>>("readings");
        QTest::addColumn<int>("restarts");
        // An empty optional stands for a reading that failed.
        const std::optional<Process> unreadable;
        QTest::newRow("restarted between two reads")
            << QList<std::optional<Process>>{Process{Running, 100, 0}, Process{Running, 101, 0}}
            << 1;
        // The stop carries ProcessAborted, so the new process still counts, and the crash and the
        // return make one restart, not two.
        QTest::newRow("crashed, then restarted by Windows")
            << QList<std::optional<Process>>{Process{Running, 100, 0},
                                             Process{Stopped, 0,
                                                     platform::scm_error::ProcessAborted},
                                             Process{Running, 101, 0}}
            << 1;
        // The same stop with 0 as its last value is no crash, so process 101 is not a restart.
        QTest::newRow("stopped, then started")
            << QList<std::optional<Process>>{Process{Running, 100, 0}, Process{Stopped, 0, 0},
                                             Process{Running, 101, 0}}
            << 0;
        // A failed reading neither counts as a stop nor makes the supervision forget process 100.
        QTest::newRow("a read that failed between")
            << QList<std::optional<Process>>{Process{Running, 100, 0}, unreadable,
                                             Process{Running, 101, 0}}
            << 1;
        QTest::newRow("the same process")
            << QList<std::optional<Process>>{Process{Running, 100, 0}, Process{Running, 100, 0}}
            << 0;
        // With no earlier process to compare with, nothing is counted.
        QTest::newRow("the first process seen")
            << QList<std::optional<Process>>{Process{Running, 101, 0}} << 0;
    }
    void withoutTheSystemLogANewProcessIsARestart() {
        QFETCH(QList<std::optional<Process>>, readings);
        QFETCH(int, restarts);
        ServiceSupervision supervision;
        for (qsizetype i = 0; i < readings.size(); ++i) {
            // Readings come two seconds apart, in order: the third is at now + 4 s, well before
            // the health is asked for at 60 s.
            supervision.observeProcess(readings[i], now.addSecs(2 * i));
        }
        // std::nullopt says that the log could not be read, which puts the changes of process in
        // its place.
        supervision.observeCrashTimes(std::nullopt);

        const ServiceHealth health = supervision.health(now.addSecs(60));

        QCOMPARE(health.restarts->size(), restarts);
        QVERIFY(health.restartsSeenByTheDashboard);
    }

    void theSystemLogWinsOverTheProcessesSeen() {
        ServiceSupervision supervision;
        supervision.observeProcess(Process{Running, 100, 0}, now);
        supervision.observeProcess(Process{Running, 101, 0}, now.addSecs(2));
        // An empty list is a successful reading that found no crash, so it overrides the change
        // from 100 to 101.
        supervision.observeCrashTimes(QList<QDateTime>{});

        QCOMPARE(supervision.health(now.addSecs(4)).restarts->size(), 0);

        // The log unreadable later: the dashboard's own count stands in.
        supervision.observeCrashTimes(std::nullopt);
        // The change of process was kept while the log had the last word, so it is still there to
        // be counted.
        QCOMPARE(supervision.health(now.addSecs(6)).restarts->size(), 1);
    }

    // The silence starts at 2 s, and the second failed probe at 4 s does not move that start. At
    // 31 s it has lasted 29 s, not yet too long; at 32 s it reaches 30 s and is, so the limit
    // itself is included.
    void aSilenceCountsFromTheFirstProbeWithoutAnswer() {
        ServiceSupervision supervision;
        QCOMPARE(supervision.health(now).answer, ServiceHealth::Answer::Unknown);

        supervision.observeAnswer(true, now);
        QCOMPARE(supervision.health(now).answer, ServiceHealth::Answer::Answering);

        supervision.observeAnswer(false, now.addSecs(2));
        supervision.observeAnswer(false, now.addSecs(4));
        ServiceHealth health = supervision.health(now.addSecs(31));
        QCOMPARE(health.answer, ServiceHealth::Answer::Silent);
        QCOMPARE(health.silentFor, 29s);
        QVERIFY(!health.silentTooLong);
        QVERIFY(supervision.health(now.addSecs(32)).silentTooLong);

        // An answer ends the silence, so the next failure starts a new one at 36 s rather than
        // going on from 2 s.
        supervision.observeAnswer(true, now.addSecs(34));
        supervision.observeAnswer(false, now.addSecs(36));
        health = supervision.health(now.addSecs(36));
        QCOMPARE(health.silentFor, 0s);
        QVERIFY(!health.silentTooLong);

        // No probe (the service stopped): nothing to say.
        supervision.observeAnswer(std::nullopt, now.addSecs(38));
        QCOMPARE(supervision.health(now.addSecs(38)).answer, ServiceHealth::Answer::Unknown);
    }

    // Only the larger units are kept, cut and not rounded: 61 s reads "1 min" and three days and 7
    // s read "3 j". Minutes after an hour take two digits, so 7500 s reads "2 h 05".
    void durationsReadShort_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("seconds") << qint64(0) << QStringLiteral("0 s");
        QTest::newRow("under a minute") << qint64(59) << QStringLiteral("59 s");
        QTest::newRow("minutes") << qint64(61) << QStringLiteral("1 min");
        QTest::newRow("hours") << qint64(2 * 3600 + 5 * 60) << QStringLiteral("2 h 05");
        QTest::newRow("days") << qint64(3 * 24 * 3600 + 7) << QStringLiteral("3 j");
    }
    void durationsReadShort() {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(service_health::durationText(std::chrono::seconds(seconds)), text);
    }

    void restartsSayHowManyAndWhenLast_data() {
        QTest::addColumn<QList<int>>("minutesAgo");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QList<int>{} << QStringLiteral("Aucun redémarrage en 24 h");
        QTest::newRow("one today")
            << QList<int>{30} << QStringLiteral("1 redémarrage en 24 h, le dernier à 14:00");
        // The last restart is the first of the list, the newest: 900 minutes before 14:30 is 23:30
        // the day before, hence "hier".
        QTest::newRow("two, last yesterday")
            << QList<int>{15 * 60, 20 * 60}
            << QStringLiteral("2 redémarrages en 24 h, le dernier hier à 23:30");
    }
    void restartsSayHowManyAndWhenLast() {
        QFETCH(QList<int>, minutesAgo);
        QFETCH(QString, text);
        QCOMPARE(service_health::restartsText(::minutesAgo(minutesAgo), now), text);
    }

    void theAnswerLineSaysForHowLong() {
        ServiceHealth health;
        health.answer = ServiceHealth::Answer::Answering;
        QCOMPARE(service_health::answerText(health), QStringLiteral("L'API répond"));
        health.answer = ServiceHealth::Answer::Silent;
        // 125 s is cut to whole minutes, as in the durations above.
        health.silentFor = 125s;
        QCOMPARE(service_health::answerText(health),
                 QStringLiteral("L'API ne répond pas depuis 2 min"));
    }
};

QTEST_GUILESS_MAIN(ServiceSupervisionTest)
#include "service_supervision_test.moc"
