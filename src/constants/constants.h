#pragma once

#include <QString>

// Addresses of the outside services the manager talks to.
class AppConstants {
public:
    // The maker's account site, used when the build sets no TALVORA_API_URL.
    static inline const QString defaultAccountSiteUrl = QStringLiteral("https://www.talvora.fr");

    // The account service's origin: scheme, "://", host and, unless it is 0,
    // ":" and the port (explicit, or 80 for http, 443 for https).
    static QString getBaseUrl();
    // The same reduction of any URL text; an empty text selects the default site.
    static QString baseUrlOf(const QString& apiUrl);

    // The release store's HTTPS origin, without a trailing slash.
    static QString releaseStoreBaseUrl();
    // The public-IP echo service's HTTPS URL, without a query.
    static QString publicIpServiceUrl();
};
