#pragma once

#include <QNetworkRequest>
#include <QUrl>

// A request to a service of the outside world (the account service, the
// release store, the public-IP echo). Certificates are validated normally;
// a build for the simulated machine also trusts the simulated world's
// authority. Redirects are never followed.
QNetworkRequest outsideRequest(const QUrl& url);
