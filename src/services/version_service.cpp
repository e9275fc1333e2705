#include "version_service.h"

#include "platform/app_error.h"
#include "platform/platform.h"
#include "services/util/console.h"

#include <optional>

namespace {

std::optional<QString>& cachedVersion() {
    static std::optional<QString> version;
    return version;
}

// The product version up to its first "+" (build metadata), or nothing when
// it cannot be read, whose reason goes to the standard output.
std::optional<QString> readVersion() {
    try {
        const std::optional<std::string> product = platform::machine().productVersion();
        const QString full = product ? QString::fromStdString(*product) : QString();
        return full.left(full.indexOf(QLatin1Char('+')));
    } catch (const std::exception& error) {
        printLine(QStringLiteral("Erreur lors de la lecture de la version: ") + errorText(error));
        return std::nullopt;
    }
}

} // namespace

QCoro::Task<QString> VersionService::getVersion() {
    if (!cachedVersion()) {
        cachedVersion() = readVersion();
    }
    co_return cachedVersion().value_or(QStringLiteral("1.0.0"));
}

void VersionService::clearCachedVersion() {
    cachedVersion().reset();
}
