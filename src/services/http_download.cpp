#include "http_download.h"

#include <QCoroNetworkReply>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "later_deleted.h"
#include "outside_request.h"
#include "platform/app_error.h"

namespace http_download {
namespace {

// Bounds what the client reads ahead of us while the file catches up.
constexpr qint64 readBufferBytes = 256 * 1024;

int statusOf(const QNetworkReply& reply) {
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// An HTTP error status is still an answer; no answer, or a connection lost
// halfway through the body, is a failure.
void throwWhenNoAnswer(const QNetworkReply& reply) {
    const QNetworkReply::NetworkError error = reply.error();
    if (error == QNetworkReply::NoError) {
        return;
    }
    const bool transportFailure = error < QNetworkReply::ContentAccessDenied
                                  || (error >= QNetworkReply::ProtocolUnknownError
                                      && error < QNetworkReply::InternalServerError);
    if (transportFailure || statusOf(reply) == 0) {
        throw AppError(reply.errorString());
    }
}

} // namespace

QCoro::Task<Answer> get(QUrl url) {
    LaterDeleted<QNetworkAccessManager> client(new QNetworkAccessManager);
    LaterDeleted<QNetworkReply> reply(client->get(outsideRequest(url)));
    co_await reply.get();
    throwWhenNoAnswer(*reply);
    co_return Answer{statusOf(*reply), reply->readAll()};
}

QCoro::Task<int> getToFile(QUrl url, QString hostFile) {
    QFile file(hostFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw AppError(QStringLiteral("Impossible d'écrire %1: %2").arg(hostFile, file.errorString()));
    }
    LaterDeleted<QNetworkAccessManager> client(new QNetworkAccessManager);
    LaterDeleted<QNetworkReply> reply(client->get(outsideRequest(url)));
    reply->setReadBufferSize(readBufferBytes);
    bool writeFailed = false;
    QNetworkReply* source = reply.get();
    auto drain = [source, &file, &writeFailed] {
        const QByteArray piece = source->readAll();
        if (!writeFailed && file.write(piece) != piece.size()) {
            writeFailed = true;
            source->abort();
        }
    };
    const QMetaObject::Connection connection = QObject::connect(source, &QNetworkReply::readyRead, source, drain);
    co_await source;
    QObject::disconnect(connection);
    if (!writeFailed) {
        drain();
    }
    if (writeFailed) {
        throw AppError(QStringLiteral("Impossible d'écrire %1: %2").arg(hostFile, file.errorString()));
    }
    throwWhenNoAnswer(*reply);
    if (!file.flush()) {
        throw AppError(QStringLiteral("Impossible d'écrire %1: %2").arg(hostFile, file.errorString()));
    }
    co_return statusOf(*reply);
}

} // namespace http_download
