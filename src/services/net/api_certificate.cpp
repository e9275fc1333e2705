#include "api_certificate.h"

#include "outside_request.h"
#include "platform/app_error.h"
#include "services/windows/host_files.h"
#include "services/windows_service.h"

#include <QSslConfiguration>

namespace api_certificate {

QCoro::Task<Expected> expectedFor(AppConfig config) {
    if (config.useLettuceEncrypt && config.domainName && !config.domainName->isEmpty()) {
        co_return Expected{std::nullopt, *config.domainName};
    }
    const QString file = co_await WindowsServiceManager::getInstallPathApi() + ownCertificateFile;
    const QList<QSslCertificate> read = QSslCertificate::fromData(host_files::readAll(file));
    if (read.isEmpty()) {
        throw AppError(QStringLiteral("Certificat de l'API illisible: ") + file);
    }
    co_return Expected{read.front(), QString()};
}

QNetworkRequest requestTo(const QUrl& url, const Expected& expected) {
    // The trust of any outside site, and no redirect away from this machine.
    QNetworkRequest request = outsideRequest(url);
    if (expected.pinned) {
        // The pin decides, once the handshake is done; the name of a
        // certificate the API made for itself proves nothing either way.
        QSslConfiguration tls = request.sslConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        request.setSslConfiguration(tls);
    } else {
        request.setPeerVerifyName(expected.domainName);
    }
    return request;
}

PinCheck::PinCheck(QNetworkReply& reply, const Expected& expected) {
    if (!expected.pinned) {
        return;
    }
    const QSslCertificate pinned = *expected.pinned;
    QObject::connect(&reply, &QNetworkReply::encrypted, &watching_, [this, &reply, pinned] {
        if (reply.sslConfiguration().peerCertificate() != pinned) {
            refused_ = true;
            reply.abort();
        }
    });
}

} // namespace api_certificate
