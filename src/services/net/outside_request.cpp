#include "outside_request.h"

#include "constants/simulated_world.h"

#include <QSslConfiguration>

namespace {

// The system's bundle is parsed once: parsing it takes a visible moment, and
// it does not change while the program runs.
const QList<QSslCertificate>& systemAuthorities() {
    static const QList<QSslCertificate> authorities = QSslConfiguration::systemCaCertificates();
    return authorities;
}

} // namespace

QNetworkRequest outsideRequest(const QUrl& url) {
    QNetworkRequest request(url);
    // A 3xx answer is handled like any other status: following it could send
    // a password or a key to another host, or fetch from outside the store.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    const QList<QSslCertificate> worldAuthorities = simulated_world::certificateAuthorities();
    if (!worldAuthorities.isEmpty()) {
        // Adding authorities stops the on-demand loading of the system's, so
        // they are added explicitly beside the world's.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(systemAuthorities());
        tls.addCaCertificates(worldAuthorities);
        request.setSslConfiguration(tls);
    }
    return request;
}
