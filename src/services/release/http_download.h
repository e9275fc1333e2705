#pragma once

#include "services/net/limited_reply.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

class DownloadWatch;

namespace platform {
class ExclusiveFile;
}

// GET requests to the release store. Each call opens its own client and
// closes it, also when it raises. Redirects are never followed: a 3xx answer
// is returned as its status.
namespace http_download {

struct Answer {
    int status = 0;
    QByteArray body;
};

// The status and the whole body of what the store calls `what`. Raises
// AppError with the client's text when no HTTP answer arrived (network or
// certificate failure), and in French, saying that nothing was changed, when
// the answer passes the limits.
QCoro::Task<Answer> get(QUrl url, AnswerLimits limits, QString what);

struct Streamed {
    int status = 0;
    qint64 size = 0;
    // SHA-256 of the bytes written, in lower-case hex.
    QString sha256;
};

// Writes the body to the file as it arrives and hashes it on the way, for a
// 200 answer only (any other status is returned with nothing written). The
// download stops as soon as the body passes maxBytes: raises AppError then,
// as on a network failure or when the file cannot be written.
// A watch, when given, hears the bytes received as they are written, and its
// cancel stops the download with AppError "Téléchargement annulé".
QCoro::Task<Streamed> getToFile(QUrl url, platform::ExclusiveFile& file, qint64 maxBytes,
                                DownloadWatch* watch = nullptr);

} // namespace http_download
