#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

// GET requests to the release store. Each call opens its own client and
// closes it, also when it raises. Redirects to plain http are never followed.
namespace http_download {

struct Answer {
    int status = 0;
    QByteArray body;
};

// The status and the whole body. Raises AppError with the client's text when
// no HTTP answer arrived (network or certificate failure).
QCoro::Task<Answer> get(QUrl url);

// Writes the body to the host file as it arrives, replacing any file there,
// whatever the status; returns the status. Memory stays bounded whatever the
// body's size. Raises AppError on a network failure or when the file cannot
// be written.
QCoro::Task<int> getToFile(QUrl url, QString hostFile);

} // namespace http_download
