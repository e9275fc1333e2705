/*
 * Fetches files together with their detached signatures and hands out bytes only once they have
 * verified. Parameters are taken by value because the coroutines still use them after waiting for
 * the network.
 */
#include "signed_store.h"

#include "http_download.h"
#include "platform/app_error.h"
#include "release_signature.h"

namespace signed_store {

QCoro::Task<> requireSignature(QUrl signedUrl, QByteArray content, QString what) {
    // The suffix is added to the text of the whole address, so "manifest.json" leads to
    // "manifest.json.sig".
    const QUrl signatureUrl(signedUrl.toString() + QStringLiteral(".sig"));
    const http_download::Answer signature = co_await http_download::get(
        signatureUrl, answer_limits::signature, QStringLiteral("la signature de ") + what);
    // Without this check an error page would be verified as if it were a signature and reported as
    // a forged one.
    if (signature.status != 200) {
        throw AppError(
            QStringLiteral("Signature de %1 introuvable (statut %2): rien n'a été modifié")
                .arg(what)
                .arg(signature.status));
    }
    if (!release_signature::verifies(content, signature.body)) {
        throw AppError(
            QStringLiteral("La signature de %1 n'est pas celle de l'éditeur: rien n'a été modifié")
                .arg(what));
    }
}

QCoro::Task<QByteArray> fetchSigned(QUrl url, QString what, AnswerLimits limits) {
    const http_download::Answer answer = co_await http_download::get(url, limits, what);
    if (answer.status != 200) {
        throw AppError(QStringLiteral("Lecture de %1 impossible (statut %2): rien n'a été modifié")
                           .arg(what)
                           .arg(answer.status));
    }
    co_await requireSignature(url, answer.body, what);
    // These are the very bytes that were verified; a second download could differ.
    co_return answer.body;
}

} // namespace signed_store
