#include "event_log_records.h"
#include "platform/blocking_worker.h"
#include "platform/platform.h"
#include "services/net/http_answer_probe.h"
#include "services/windows_service.h"

#include <vector>

using namespace platform;

namespace {

constexpr quint16 terminatedWithAction = 7031;
constexpr quint16 terminated = 7034;
// ReadEventLogW reads at most this much at once.
constexpr std::uint32_t largestRead = 0x7FFFF;
// A System log read back to the last day holds far fewer; past this many
// records the reading stops rather than hold the worker up.
constexpr int mostRecordsRead = 200'000;

// The SCM names the service by its display name in the first string and by
// its service name, in UTF-16, in the data.
bool isCrashOfTheService(const EventLogEntry& entry) {
    if (entry.source != QStringLiteral("Service Control Manager") ||
        (entry.eventCode != terminatedWithAction && entry.eventCode != terminated)) {
        return false;
    }
    if (!entry.strings.isEmpty() &&
        entry.strings.first().compare(WindowsServiceManager::displayName, Qt::CaseInsensitive) ==
            0) {
        return true;
    }
    QString name = QString::fromUtf16(reinterpret_cast<const char16_t*>(entry.data.constData()),
                                      entry.data.size() / 2);
    while (name.endsWith(QChar(u'\0'))) {
        name.chop(1);
    }
    return name.compare(WindowsServiceManager::serviceName, Qt::CaseInsensitive) == 0;
}

// Reads the System log from its newest record back to `since`.
std::optional<QList<QDateTime>> readCrashTimes(const QDateTime& since) {
    EventLog& log = eventLog();
    const ScopedEventLog system(log, log.openEventLog(u"System"));
    if (!system) {
        return std::nullopt;
    }
    std::vector<char> buffer(std::size_t{64} * 1024);
    QList<QDateTime> times;
    int recordsRead = 0;
    while (recordsRead < mostRecordsRead) {
        std::uint32_t read = 0;
        std::uint32_t needed = 0;
        if (!log.readEventLog(system.get(), event_log_read::Sequential | event_log_read::Backwards,
                              0, buffer.data(), std::uint32_t(buffer.size()), &read, &needed)) {
            const std::uint32_t error = log.lastError();
            if (error == event_log_error::InsufficientBuffer && needed > buffer.size() &&
                needed <= largestRead) {
                buffer.resize(needed);
                continue;
            }
            if (error == event_log_error::HandleEof) {
                return times;
            }
            return std::nullopt;
        }
        const QList<EventLogEntry> entries =
            parseEventLogRecords(QByteArrayView(buffer.data(), qsizetype(read)));
        if (entries.isEmpty()) {
            return std::nullopt;
        }
        for (const EventLogEntry& entry : entries) {
            if (entry.timeGenerated < since) {
                return times;
            }
            if (isCrashOfTheService(entry)) {
                times.append(entry.timeGenerated);
            }
        }
        recordsRead += int(entries.size());
    }
    return times;
}

} // namespace

QCoro::Task<std::optional<WindowsServiceManager::ServiceProcess>>
WindowsServiceManager::getServiceProcess() {
    ScopedScHandle manager(scm(), openScm(scm_access::ManagerConnect));
    if (!manager) {
        co_return std::nullopt;
    }
    ScopedScHandle service(scm(), openService(manager.get(), scm_access::ServiceQueryStatus));
    if (!service) {
        co_return std::nullopt;
    }
    ServiceStatusProcessRecord status;
    if (!scm().queryServiceStatusProcess(service.get(), &status)) {
        co_return std::nullopt;
    }
    co_return ServiceProcess{status.currentState, status.processId, status.win32ExitCode};
}

QCoro::Task<std::optional<QList<QDateTime>>>
WindowsServiceManager::getServiceCrashTimes(QDateTime since) {
    co_return co_await runBlocking([&since] { return readCrashTimes(since); });
}

QCoro::Task<std::optional<WindowsServiceManager::ServiceRecovery>>
WindowsServiceManager::getServiceRecovery() {
    ScopedScHandle manager(scm(), openScm(scm_access::ManagerConnect));
    if (!manager) {
        co_return std::nullopt;
    }
    ScopedScHandle service(scm(), openService(manager.get(), scm_access::ServiceQueryConfig));
    if (!service) {
        co_return std::nullopt;
    }
    std::uint32_t needed = 0;
    scm().queryServiceConfig2(service.get(), service_config2::FailureActions, nullptr, 0, &needed);
    if (needed < sizeof(FailureActionsRecord)) {
        co_return std::nullopt;
    }
    // Aligned for the record that heads the buffer.
    std::vector<std::uint64_t> buffer((needed + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
    if (!scm().queryServiceConfig2(service.get(), service_config2::FailureActions, buffer.data(),
                                   needed, &needed)) {
        co_return std::nullopt;
    }
    const auto* failure = reinterpret_cast<const FailureActionsRecord*>(buffer.data());
    ServiceRecovery recovery{failure->resetPeriod, {}};
    for (std::uint32_t i = 0; failure->actions && i < failure->actionCount; ++i) {
        recovery.actions.append({failure->actions[i].type, failure->actions[i].delay});
    }
    co_return recovery;
}

QCoro::Task<bool> WindowsServiceManager::isApiAnswering(quint16 httpsPort,
                                                        std::chrono::milliseconds timeLimit) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(httpsPort);
    url.setPath(QStringLiteral("/"));
    co_return co_await answersHttp(url, timeLimit);
}
