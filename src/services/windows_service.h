#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

#include "class/dto/service_config_dto.h"
#include "platform/scm.h"

// The manager's only door to the Windows service of the Quorvel API. Holds no
// state: every operation opens and closes its own handles.
class WindowsServiceManager {
public:
    static inline const QString serviceName = QStringLiteral("TalvoraQuorvel");
    static inline const QString defaultInstallPath = QStringLiteral("C:\\Program Files (x86)\\talvora\\talvora-api");
    static inline const QString versionFileSuffix = QStringLiteral("\\version.txt");
    static inline const QString errorLogSuffix = QStringLiteral("\\logs\\errors_and_above.log");

    static QCoro::Task<bool> serviceExists();
    static QCoro::Task<ServiceConfigDto> getServiceConfig();
    static QCoro::Task<QString> getInstallPathApi();
    static QCoro::Task<std::optional<QString>> getInstalledApiVersion();
    static QCoro::Task<> saveInstalledVersion(QString version);
    static QCoro::Task<bool> hasErrorLog();

private:
    static platform::ScHandle openScm(std::uint32_t access);
    static platform::ScHandle openService(platform::ScHandle scm, std::uint32_t access);
};
