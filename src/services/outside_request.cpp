#include "outside_request.h"

#include <QSslConfiguration>

#include "constants/simulated_world.h"

QNetworkRequest outsideRequest(const QUrl& url) {
    QNetworkRequest request(url);
    const QList<QSslCertificate> worldAuthorities = simulated_world::certificateAuthorities();
    if (!worldAuthorities.isEmpty()) {
        // Adding authorities stops the on-demand loading of the system's, so
        // they are added explicitly beside the world's.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(QSslConfiguration::systemCaCertificates());
        tls.addCaCertificates(worldAuthorities);
        request.setSslConfiguration(tls);
    }
    return request;
}
