// The service's crashes read back from the System log as the simulated SCM
// writes them, through the same records Windows' ReadEventLogW gives; and a
// damaged buffer read as far as it holds together.
#include "platform/platform.h"
#include "platform/sim/sim_event_log.h"
#include "services/windows/event_log_records.h"
#include "services/windows_service.h"
#include "support/run_task.h"
#include "support/test_machine.h"

#include <QtTest>
#include <cstring>

using namespace std::chrono_literals;
using namespace platform;

namespace {

const auto now = std::chrono::system_clock::now();

sim::ServiceCrash crashOf(const std::string& name, const std::string& displayName,
                          std::chrono::system_clock::duration ago) {
    return sim::ServiceCrash{name, displayName, 1, std::pair{5000U, std::size_t{1}}, now - ago};
}

QDateTime timeOf(std::chrono::system_clock::duration ago) {
    return QDateTime::fromSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::seconds>((now - ago).time_since_epoch()).count(),
        Qt::UTC);
}

// What ReadEventLogW gives from the newest record, in one buffer.
QByteArray newestRecords(std::uint32_t bufferSize) {
    ScopedEventLog log(eventLog(), eventLog().openEventLog(u"System"));
    QByteArray buffer(bufferSize, '\0');
    std::uint32_t read = 0;
    std::uint32_t needed = 0;
    if (!eventLog().readEventLog(log.get(), event_log_read::Sequential | event_log_read::Backwards,
                                 0, buffer.data(), bufferSize, &read, &needed)) {
        return {};
    }
    buffer.resize(read);
    return buffer;
}

EventLogRecordHeader headerAt(const QByteArray& buffer, qsizetype offset) {
    EventLogRecordHeader header;
    std::memcpy(&header, buffer.constData() + offset, sizeof header);
    return header;
}

void setHeaderAt(QByteArray& buffer, qsizetype offset, const EventLogRecordHeader& header) {
    std::memcpy(buffer.data() + offset, &header, sizeof header);
}

} // namespace

class EventLogTest : public QObject {
    Q_OBJECT
private slots:
    // Only the Service Control Manager's crash events of this service count,
    // named by display name or by service name, back to the limit; more
    // records than one read holds are read on.
    void readsTheServicesCrashesBackToTheLimit() {
        test_support::TestMachine machine;
        const sim::SimRoot& root = machine.root();
        sim::reportServiceCrash(root, crashOf("TalvoraQuorvel", "Talvora Quorvel Service", 25h));
        for (int other = 0; other < 1500; ++other) {
            sim::reportServiceCrash(root, crashOf("Spooler", "Spouleur d'impression", 3h));
        }
        sim::reportServiceCrash(root, crashOf("TalvoraQuorvel", "Talvora Quorvel Service", 2h));
        sim::reportServiceCrash(root, crashOf("talvoraquorvel", "Nom changé", 1h));
        sim::EventRecord stateChange;
        stateChange.timeGenerated = std::uint32_t(timeOf(30min).toSecsSinceEpoch());
        stateChange.eventId = 0x40001B7C; // 7036: entered a state
        stateChange.source = "Service Control Manager";
        stateChange.strings = {"Talvora Quorvel Service", "arrêté"};
        sim::reportEvent(root, "System", stateChange);
        sim::EventRecord otherSource = stateChange;
        otherSource.eventId = 7031;
        otherSource.source = "Quorvel";
        sim::reportEvent(root, "System", otherSource);
        sim::reportEvent(root, "Application",
                         sim::EventRecord{std::uint32_t(timeOf(1min).toSecsSinceEpoch()),
                                          0xC0001B77,
                                          1,
                                          "Service Control Manager",
                                          {"Talvora Quorvel Service"},
                                          {}});

        const auto crashes =
            test_support::runTask(WindowsServiceManager::getServiceCrashTimes(timeOf(24h)));

        QVERIFY(crashes);
        QCOMPARE(*crashes, (QList<QDateTime>{timeOf(1h), timeOf(2h)}));
    }

    void aLogThatCannotBeOpenedIsAbsentNotEmpty() {
        test_support::TestMachine machine;
        sim::reportServiceCrash(machine.root(),
                                crashOf("TalvoraQuorvel", "Talvora Quorvel Service", 1h));
        machine.setSetting("eventLogService", "stopped");

        QVERIFY(!test_support::runTask(WindowsServiceManager::getServiceCrashTimes(timeOf(24h))));
    }

    void theRecordsReadAsWritten() {
        test_support::TestMachine machine;
        sim::reportServiceCrash(machine.root(),
                                crashOf("TalvoraQuorvel", "Talvora Quorvel Service", 1h));

        const QList<EventLogEntry> entries = parseEventLogRecords(newestRecords(4096));

        QCOMPARE(entries.size(), 1);
        const EventLogEntry& entry = entries[0];
        QCOMPARE(entry.recordNumber, 1U);
        QCOMPARE(entry.eventCode, quint16(7031));
        QCOMPARE(entry.timeGenerated, timeOf(1h));
        QCOMPARE(entry.source, QStringLiteral("Service Control Manager"));
        QCOMPARE(entry.strings,
                 (QStringList{QStringLiteral("Talvora Quorvel Service"), QStringLiteral("1"),
                              QStringLiteral("5000"), QStringLiteral("1"),
                              QStringLiteral("Redémarrer le service")}));
        QCOMPARE(entry.data, QByteArray(reinterpret_cast<const char*>(u"TalvoraQuorvel"), 30));
    }

    // The buffer comes from the system: the reading stops at the first record
    // that does not hold together, and keeps those before it.
    void aDamagedBufferKeepsTheRecordsBeforeTheDamage_data() {
        QTest::addColumn<int>("damagedRecord");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("kept");
        QTest::newRow("cut in the third") << 2 << QStringLiteral("cut") << 2;
        QTest::newRow("signature") << 1 << QStringLiteral("signature") << 1;
        QTest::newRow("strings past the end") << 0 << QStringLiteral("stringOffset") << 0;
        QTest::newRow("more strings than written") << 1 << QStringLiteral("numStrings") << 1;
        QTest::newRow("data past the end") << 2 << QStringLiteral("dataLength") << 2;
        QTest::newRow("shorter than its header") << 1 << QStringLiteral("length") << 1;
        QTest::newRow("longer than the buffer") << 2 << QStringLiteral("longer") << 2;
    }
    void aDamagedBufferKeepsTheRecordsBeforeTheDamage() {
        QFETCH(int, damagedRecord);
        QFETCH(QString, damage);
        QFETCH(int, kept);
        test_support::TestMachine machine;
        for (const auto ago : {3h, 2h, 1h}) {
            sim::reportServiceCrash(machine.root(),
                                    crashOf("TalvoraQuorvel", "Talvora Quorvel Service", ago));
        }
        QByteArray buffer = newestRecords(64 * 1024);
        QCOMPARE(parseEventLogRecords(buffer).size(), 3);
        qsizetype offset = 0;
        for (int record = 0; record < damagedRecord; ++record) {
            offset += headerAt(buffer, offset).length;
        }
        EventLogRecordHeader header = headerAt(buffer, offset);
        if (damage == QStringLiteral("cut")) {
            buffer.truncate(offset + header.length / 2);
        } else if (damage == QStringLiteral("signature")) {
            header.reserved ^= 1;
        } else if (damage == QStringLiteral("stringOffset")) {
            header.stringOffset = header.length + 8;
        } else if (damage == QStringLiteral("numStrings")) {
            header.numStrings = 40;
        } else if (damage == QStringLiteral("dataLength")) {
            header.dataLength = header.length;
        } else if (damage == QStringLiteral("length")) {
            header.length = sizeof header - 4;
        } else {
            header.length = std::uint32_t(buffer.size() - offset + 4);
        }
        if (damage != QStringLiteral("cut")) {
            setHeaderAt(buffer, offset, header);
        }

        const QList<EventLogEntry> entries = parseEventLogRecords(buffer);

        QCOMPARE(entries.size(), kept);
        for (const EventLogEntry& entry : entries) {
            QCOMPARE(entry.strings.first(), QStringLiteral("Talvora Quorvel Service"));
        }
    }
};

QTEST_GUILESS_MAIN(EventLogTest)
#include "event_log_test.moc"
