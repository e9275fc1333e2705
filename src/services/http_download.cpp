/*
 * Fetches a URL either whole into memory or piece by piece into an open file. For the file, Sink
 * receives the data on each readyRead, bounds its size, writes it and hashes it. Failures inside
 * Sink are stored and the reply aborted; getToFile() raises them once the reply has finished. The
 * order of the checks after the wait matters, since an abort also leaves an error on the reply.
 */
#include "http_download.h"

#include "download_watch.h"
#include "later_deleted.h"
#include "outside_request.h"
#include "platform/app_error.h"
#include "platform/private_files.h"
#include "sha256_digest.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace http_download {
namespace {

// Bounds what the client reads ahead of us while the file catches up.
constexpr qint64 readBufferBytes = 256 * 1024;

// Gives 0 when no HTTP status was received, which the callers use to recognise a missing answer.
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
    // Qt groups its error codes by range: connection and proxy errors come first, then content,
    // protocol and server errors. A 404 is a content error and passes as an answer, while a host
    // that closes the connection after a 200 raises.
    const bool transportFailure = error < QNetworkReply::ContentAccessDenied ||
                                  (error >= QNetworkReply::ProtocolUnknownError &&
                                   error < QNetworkReply::InternalServerError);
    if (transportFailure || statusOf(reply) == 0) {
        throw AppError(reply.errorString());
    }
}

// Takes what the reply has received into the file and the digest.
class Sink {
public:
    Sink(QNetworkReply& reply, platform::ExclusiveFile& file, qint64 maxBytes, DownloadWatch* watch)
        : reply_(reply), file_(file), maxBytes_(maxBytes), watch_(watch) {}

    void cancel() {
        // The first reason is kept. It is recorded before abort() makes the reply finish, because
        // getToFile() then looks at it.
        if (failure_.isEmpty()) {
            failure_ = QStringLiteral("Téléchargement annulé");
        }
        reply_.abort();
    }

    void drain() {
        // Once the outcome is settled, late signals and the final call must add nothing to the
        // file.
        if (!failure_.isEmpty() || statusOnly_) {
            return;
        }
        if (statusOf(reply_) != 200) {
            // The status is the answer; its body is neither wanted nor bounded.
            statusOnly_ = statusOf(reply_) != 0;
            if (statusOnly_ && reply_.isRunning()) {
                reply_.abort();
            }
            return;
        }
        const QByteArray piece = reply_.readAll();
        size_ += piece.size();
        // Tested before writing: with a limit of 1000 and 900 bytes stored, a piece of 200 is
        // refused and the file keeps 900. Exactly 1000 passes.
        if (size_ > maxBytes_) {
            failure_ = QStringLiteral(
                           "Téléchargement interrompu: le fichier dépasse les %1 octets annoncés")
                           .arg(maxBytes_);
            reply_.abort();
            return;
        }
        try {
            file_.write(piece.constData(), std::size_t(piece.size()));
        } catch (const std::exception& error) {
            // Kept as text instead of thrown on, since exceptions must not travel through a Qt
            // signal handler.
            failure_ = QString::fromUtf8(error.what());
            reply_.abort();
            return;
        }
        // Hashed only after a successful write, so the digest covers the bytes handed to the file.
        digest_.add(piece.constData(), piece.size());
        if (watch_ && !piece.isEmpty()) {
            emit watch_->progressed(size_);
        }
    }

    const QString& failure() const { return failure_; }
    bool statusOnly() const { return statusOnly_; }
    Streamed result() { return {statusOf(reply_), size_, digest_.finish()}; }

private:
    QNetworkReply& reply_;
    platform::ExclusiveFile& file_;
    qint64 maxBytes_;
    DownloadWatch* watch_;
    qint64 size_ = 0;
    sha256_digest::Stream digest_;
    QString failure_;
    bool statusOnly_ = false;
};

} // namespace

QCoro::Task<Answer> get(QUrl url) {
    LaterDeleted<QNetworkAccessManager> client(new QNetworkAccessManager);
    LaterDeleted<QNetworkReply> reply(client->get(outsideRequest(url)));
    co_await reply.get();
    throwWhenNoAnswer(*reply);
    // An error status such as 404 is returned with its body; the caller has to check it.
    co_return Answer{statusOf(*reply), reply->readAll()};
}

QCoro::Task<Streamed> getToFile(QUrl url, platform::ExclusiveFile& file, qint64 maxBytes,
                                DownloadWatch* watch) {
    LaterDeleted<QNetworkAccessManager> client(new QNetworkAccessManager);
    LaterDeleted<QNetworkReply> reply(client->get(outsideRequest(url)));
    reply->setReadBufferSize(readBufferBytes);
    Sink sink(*reply, file, maxBytes, watch);
    // The handlers borrow the local sink, hence the disconnects after the wait.
    const QMetaObject::Connection connection = QObject::connect(
        reply.get(), &QNetworkReply::readyRead, reply.get(), [&sink] { sink.drain(); });
    QMetaObject::Connection cancelling;
    if (watch) {
        cancelling = QObject::connect(watch, &DownloadWatch::cancelRequested, reply.get(),
                                      [&sink] { sink.cancel(); });
        // A cancellation made before the connection above sent its signal to nobody here, so the
        // flag is checked too.
        if (watch->isCancelled()) {
            sink.cancel();
        }
    }
    co_await reply.get();
    QObject::disconnect(connection);
    QObject::disconnect(cancelling);
    // Takes what is still buffered when the reply finishes, and settles the status if no readyRead
    // came.
    sink.drain();
    if (!sink.failure().isEmpty()) {
        throw AppError(sink.failure());
    }
    // Must come before throwWhenNoAnswer(): drain() may have aborted the reply, and that
    // cancellation would count as a transport failure. A 404 thus gives 404, size 0 and no digest.
    if (sink.statusOnly()) {
        co_return Streamed{statusOf(*reply), 0, QString()};
    }
    throwWhenNoAnswer(*reply);
    if (statusOf(*reply) == 200) {
        try {
            // Data still buffered can fail to reach the file here, so success is reported only
            // afterwards.
            file.flush();
        } catch (const std::exception& error) {
            throw AppError(QString::fromUtf8(error.what()));
        }
    }
    co_return sink.result();
}

} // namespace http_download
