#pragma once

#include "services/net/limited_reply.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

// Files of the release store that are signed by the maker: the signature
// lies beside the file as "<file>.sig" (see release_signature.h).
namespace signed_store {

// Fetches the signature of the file at signedUrl and checks it over the
// content, which the caller fetched from that address. Raises AppError,
// naming what was checked and saying that nothing was changed, when the
// signature is absent or does not verify with a trusted key.
QCoro::Task<> requireSignature(QUrl signedUrl, QByteArray content, QString what);

// Fetches a signed file (status 200), within the limits of its kind, and
// checks its signature; its bytes.
QCoro::Task<QByteArray> fetchSigned(QUrl url, QString what, AnswerLimits limits);

} // namespace signed_store
