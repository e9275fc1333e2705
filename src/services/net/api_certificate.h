#pragma once

#include "models/app_config.h"

#include <QCoroTask>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <optional>

// How the manager recognises the managed API on its HTTPS port before it
// sends the administrator key there: while the API is stopped, any local
// process could listen on that port.
//
// With LettuceEncrypt on and a domain name (as the manager writes them into
// the API's settings), the API serves a certificate for that name from a
// public authority: it is validated as any site's, for that name. Otherwise
// the API serves the certificate it made for itself, data\quorvel-api.crt in
// its install folder, which only administrators may change: that certificate
// alone is accepted, whatever name or dates it carries.
namespace api_certificate {

inline const QString ownCertificateFile = QStringLiteral("\\data\\quorvel-api.crt");

struct Expected {
    std::optional<QSslCertificate> pinned;
    QString domainName;
};

// Raises AppError in French when the API's own certificate cannot be read.
QCoro::Task<Expected> expectedFor(AppConfig config);

// A request to the API that checks its certificate as expected.
QNetworkRequest requestTo(const QUrl& url, const Expected& expected);

// Aborts the reply once the handshake shows another certificate than the
// pinned one, before the request is sent (QNetworkReply::encrypted).
class PinCheck {
public:
    PinCheck(QNetworkReply& reply, const Expected& expected);
    bool refused() const { return refused_; }

private:
    QObject watching_;
    bool refused_ = false;
};

} // namespace api_certificate
