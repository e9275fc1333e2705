/*
 * Supplies the base addresses of the outside services. An address from the simulated world takes
 * precedence over the built-in one, and it is looked up again on each call.
 */
#include "constants.h"

#include <QUrl>

#include "simulated_world.h"

namespace {

int defaultPort(const QString& scheme) {
    if (scheme == QStringLiteral("http")) {
        return 80;
    }
    if (scheme == QStringLiteral("https")) {
        return 443;
    }
    return 0;
}

} // namespace

QString AppConstants::getBaseUrl() {
    if (const std::optional<QString> world = simulated_world::address("accountServiceUrl")) {
        // The simulated address goes through the same reduction as the built-in one, whereas the
        // two functions at the end return theirs unchanged.
        return baseUrlOf(*world);
    }
    return baseUrlOf(QStringLiteral(TALVORA_API_URL));
}

QString AppConstants::baseUrlOf(const QString& apiUrl) {
    const QUrl url(apiUrl.isEmpty() ? defaultAccountSiteUrl : apiUrl);
    // An explicit port wins over the scheme's default. An https URL with the path /api and no port
    // ends in ":443", its path dropped; another scheme without a port gets none.
    const int port = url.port(defaultPort(url.scheme()));
    QString base = url.scheme() + QStringLiteral("://") + url.host();
    if (port != 0) {
        base += QLatin1Char(':') + QString::number(port);
    }
    return base;
}

QString AppConstants::releaseStoreBaseUrl() {
    return simulated_world::address("releaseStoreBaseUrl").value_or(QStringLiteral("https://releases.talvora.fr"));
}

QString AppConstants::publicIpServiceUrl() {
    return simulated_world::address("publicIpServiceUrl").value_or(QStringLiteral("https://api.ipify.org"));
}
