#include "http_download.h"

#include "download_watch.h"
#include "platform/app_error.h"
#include "platform/blocking_worker.h"
#include "platform/private_files.h"
#include "services/net/later_deleted.h"
#include "services/net/outside_request.h"
#include "sha256_digest.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <functional>
#include <memory>
#include <mutex>

namespace http_download {
namespace {

// Bounds what the client reads ahead of us while the file catches up.
constexpr qint64 readBufferBytes = qint64{256} * 1024;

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
    const bool transportFailure = error < QNetworkReply::ContentAccessDenied ||
                                  (error >= QNetworkReply::ProtocolUnknownError &&
                                   error < QNetworkReply::InternalServerError);
    if (transportFailure || statusOf(reply) == 0) {
        throw AppError(reply.errorString());
    }
}

// What the worker's writes share with the sink: the file, the digest of
// what was written and the first failure. The worker alone touches the file
// and the digest until every queued write is done.
struct Writes {
    explicit Writes(platform::ExclusiveFile& target) : file(target) {}

    void write(const QByteArray& piece) {
        if (!failure().isEmpty()) {
            return;
        }
        try {
            file.write(piece.constData(), std::size_t(piece.size()));
        } catch (const std::exception& error) {
            const std::lock_guard lock(mutex);
            failure_ = QString::fromUtf8(error.what());
            return;
        }
        digest.add(piece.constData(), piece.size());
    }

    QString failure() const {
        const std::lock_guard lock(mutex);
        return failure_;
    }

    platform::ExclusiveFile& file;
    sha256_digest::Stream digest;
    // Bytes handed to the worker and not yet written; the interface's thread only.
    qint64 pending = 0;
    // Reads on after a write, while the sink lives; the interface's thread only.
    std::function<void()> resume;

private:
    mutable std::mutex mutex;
    QString failure_;
};

// Takes what the reply has received, checks its size, and hands it to the
// worker, which writes it and hashes it: a write can wait for the disk for
// seconds. Past maxPendingBytes waiting for the worker, the sink stops
// reading; the client's bounded buffer then makes the server wait.
class Sink {
public:
    Sink(QNetworkReply& reply, platform::ExclusiveFile& file, qint64 maxBytes, DownloadWatch* watch)
        : reply_(reply), maxBytes_(maxBytes), watch_(watch),
          writes_(std::make_shared<Writes>(file)) {
        writes_->resume = [this] { drain(); };
    }
    ~Sink() { writes_->resume = nullptr; }
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    void cancel() {
        if (failure_.isEmpty()) {
            stop(QStringLiteral("Téléchargement annulé"));
        }
    }

    void drain() {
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
        if (const QString failed = writes_->failure(); !failed.isEmpty()) {
            stop(failed);
            return;
        }
        if (writes_->pending >= maxPendingBytes && !ended_) {
            return;
        }
        const QByteArray piece = reply_.readAll();
        if (piece.isEmpty()) {
            return;
        }
        size_ += piece.size();
        if (size_ > maxBytes_) {
            stop(QStringLiteral(
                     "Téléchargement interrompu: le fichier dépasse les %1 octets annoncés")
                     .arg(maxBytes_));
            return;
        }
        writes_->pending += piece.size();
        const QPointer<QNetworkReply> reply(&reply_);
        platform::blockingWorker().start([writes = writes_, piece, reply] {
            writes->write(piece);
            QMetaObject::invokeMethod(
                reply.get(),
                [writes, size = piece.size()] {
                    writes->pending -= size;
                    if (writes->resume) {
                        writes->resume();
                    }
                },
                Qt::QueuedConnection);
        });
        if (watch_) {
            emit watch_->progressed(size_);
        }
    }

    // Once the reply has ended: takes what is left and waits until every
    // write is done. Must be awaited before the sink goes.
    QCoro::Task<> finish() {
        ended_ = true;
        drain();
        co_await platform::runBlocking([] {});
        if (const QString failed = writes_->failure(); !failed.isEmpty() && failure_.isEmpty()) {
            failure_ = failed;
        }
    }

    const QString& failure() const { return failure_; }
    bool statusOnly() const { return statusOnly_; }
    Streamed result() { return {statusOf(reply_), size_, writes_->digest.finish()}; }

private:
    static constexpr qint64 maxPendingBytes = qint64{4} * 1024 * 1024;

    void stop(const QString& failure) {
        failure_ = failure;
        reply_.abort();
    }

    QNetworkReply& reply_;
    qint64 maxBytes_;
    DownloadWatch* watch_;
    std::shared_ptr<Writes> writes_;
    qint64 size_ = 0;
    QString failure_;
    bool statusOnly_ = false;
    bool ended_ = false;
};

} // namespace

QCoro::Task<Answer> get(QUrl url, AnswerLimits limits, QString what) {
    LaterDeleted<QNetworkAccessManager> client(new QNetworkAccessManager);
    LaterDeleted<QNetworkReply> reply(client->get(outsideRequest(url)));
    const LimitedReply limited(*reply, limits);
    co_await reply.get();
    if (limited.breach() != LimitedReply::Breach::None) {
        throw AppError(QStringLiteral("Lecture de %1 interrompue: %2; rien n'a été modifié")
                           .arg(what, limited.reason()));
    }
    throwWhenNoAnswer(*reply);
    co_return Answer{statusOf(*reply), reply->readAll()};
}

QCoro::Task<Streamed> getToFile(QUrl url, platform::ExclusiveFile& file, qint64 maxBytes,
                                DownloadWatch* watch) {
    LaterDeleted<QNetworkAccessManager> client(new QNetworkAccessManager);
    LaterDeleted<QNetworkReply> reply(client->get(outsideRequest(url)));
    reply->setReadBufferSize(readBufferBytes);
    Sink sink(*reply, file, maxBytes, watch);
    const QMetaObject::Connection connection = QObject::connect(
        reply.get(), &QNetworkReply::readyRead, reply.get(), [&sink] { sink.drain(); });
    QMetaObject::Connection cancelling;
    if (watch) {
        cancelling = QObject::connect(watch, &DownloadWatch::cancelRequested, reply.get(),
                                      [&sink] { sink.cancel(); });
        if (watch->isCancelled()) {
            sink.cancel();
        }
    }
    co_await reply.get();
    QObject::disconnect(connection);
    QObject::disconnect(cancelling);
    co_await sink.finish();
    if (!sink.failure().isEmpty()) {
        throw AppError(sink.failure());
    }
    if (sink.statusOnly()) {
        co_return Streamed{statusOf(*reply), 0, QString()};
    }
    throwWhenNoAnswer(*reply);
    if (statusOf(*reply) == 200) {
        try {
            // Waiting for the disk takes seconds for a large archive: off the interface's thread.
            co_await platform::runBlocking([&file] { file.flush(); });
        } catch (const std::exception& error) {
            throw AppError(QString::fromUtf8(error.what()));
        }
    }
    co_return sink.result();
}

} // namespace http_download
