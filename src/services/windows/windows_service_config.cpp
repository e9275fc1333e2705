#include "host_files.h"
#include "platform/app_error.h"
#include "platform/platform.h"
#include "services/util/console.h"
#include "services/windows_service.h"

#include <QFile>
#include <QFileInfo>
#include <memory>

using namespace platform;

namespace {

QString codeText(std::uint32_t code) {
    return QStringLiteral("(code %1)").arg(code);
}

QString fromUtf16(const char16_t* text) {
    return text ? QString::fromUtf16(text) : QString();
}

} // namespace

ScHandle WindowsServiceManager::openScm(std::uint32_t access) {
    return scm().openScManager(access);
}

ScHandle WindowsServiceManager::openService(ScHandle manager, std::uint32_t access) {
    const std::u16string name = serviceName.toStdU16String();
    return scm().openService(manager, name.c_str(), access);
}

QCoro::Task<bool> WindowsServiceManager::serviceExists() {
    ScopedScHandle manager(scm(), openScm(scm_access::ManagerConnect));
    if (!manager) {
        co_return false;
    }
    ScopedScHandle service(scm(), openService(manager.get(), scm_access::ServiceQueryStatus));
    co_return bool(service);
}

QCoro::Task<ServiceConfigDto> WindowsServiceManager::getServiceConfig() {
    ScopedScHandle manager(scm(), openScm(scm_access::ManagerConnect));
    if (!manager) {
        co_return ServiceConfigDto::failure(QStringLiteral("Erreur: impossible d'ouvrir le SCM ") +
                                            codeText(scm().lastError()));
    }
    ScopedScHandle service(scm(), openService(manager.get(), scm_access::ServiceQueryConfig));
    if (!service) {
        co_return ServiceConfigDto::failure(
            QStringLiteral("Erreur: impossible d'ouvrir le service ") +
            codeText(scm().lastError()));
    }
    std::uint32_t needed = 0;
    scm().queryServiceConfig(service.get(), nullptr, 0, &needed);
    if (needed == 0) {
        co_return ServiceConfigDto::failure(
            QStringLiteral("Impossible d'obtenir la configuration"));
    }
    // Aligned for the record at its start; zero-filled like the native buffer.
    auto buffer = std::make_unique<std::uint64_t[]>((needed + sizeof(std::uint64_t) - 1) /
                                                    sizeof(std::uint64_t));
    if (!scm().queryServiceConfig(service.get(), buffer.get(), needed, &needed)) {
        co_return ServiceConfigDto::failure(QStringLiteral("QueryServiceConfig a échoué ") +
                                            codeText(scm().lastError()));
    }
    const auto* config = reinterpret_cast<const ServiceConfigRecord*>(buffer.get());
    ServiceConfigDto dto;
    dto.serviceName = serviceName;
    dto.serviceType = config->serviceType;
    dto.startType = config->startType;
    dto.errorControl = config->errorControl;
    dto.binaryPathName = fromUtf16(config->binaryPathName);
    dto.displayName = fromUtf16(config->displayName);
    dto.serviceStartName = fromUtf16(config->serviceStartName);
    co_return dto;
}

QCoro::Task<QString> WindowsServiceManager::getInstallPathApi() {
    if (co_await serviceExists()) {
        const ServiceConfigDto config = co_await getServiceConfig();
        if (config.binaryPathName) {
            QString path = *config.binaryPathName;
            if (path.size() >= 2 && path.startsWith(QLatin1Char('"')) &&
                path.endsWith(QLatin1Char('"'))) {
                path = path.mid(1, path.size() - 2);
            }
            const qsizetype separator =
                std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
            // A path without a folder would put the API's files at the root
            // of the current drive.
            if (separator > 0) {
                co_return path.left(separator);
            }
        }
    }
    co_return defaultInstallPath;
}

QCoro::Task<std::optional<QString>> WindowsServiceManager::getInstalledApiVersion() {
    try {
        const QString file = co_await getInstallPathApi() + versionFileSuffix;
        if (!host_files::isFile(file)) {
            co_return std::nullopt;
        }
        co_return QString::fromUtf8(host_files::readAll(file));
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<> WindowsServiceManager::saveInstalledVersion(QString version) {
    try {
        const QString file = co_await getInstallPathApi() + versionFileSuffix;
        paths().createDirectories(paths().toHost(file.toStdString()).parent_path());
        host_files::writeAtomically(file, version.toUtf8());
    } catch (const std::exception& error) {
        printLine(QStringLiteral("Erreur sauvegarde version: ") + errorText(error));
    }
}

QCoro::Task<bool> WindowsServiceManager::hasErrorLog() {
    try {
        const QFileInfo log(host_files::hostPath(co_await getInstallPathApi() + errorLogSuffix));
        co_return log.isFile() && log.size() > 0;
    } catch (const std::exception&) {
        co_return false;
    }
}
