#include "version_service.h"

#include "platform/app_error.h"
#include "platform/platform.h"
#include "services/console.h"

#include <optional>

namespace {

std::optional<QString>& cachedVersion() {
    static std::optional<QString> version;
    return version;
}

} // namespace

QCoro::Task<QString> VersionService::getVersion() {
    if (cachedVersion()) {
        co_return *cachedVersion();
    }
    try {
        const std::optional<std::string> product = platform::machine().productVersion();
        const QString full = product ? QString::fromStdString(*product) : QString();
        cachedVersion() = full.section(QLatin1Char('+'), 0, 0);
        co_return *cachedVersion();
    } catch (const std::exception& error) {
        printLine(QStringLiteral("Erreur lors de la lecture de la version: ") + errorText(error));
        co_return QStringLiteral("1.0.0");
    }
}

void VersionService::clearCachedVersion() {
    cachedVersion().reset();
}
