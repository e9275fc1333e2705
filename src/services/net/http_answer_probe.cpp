/*
 * Sends a HEAD request and races it against a timer coroutine: whichever ends the reply first
 * resumes the single await in answersHttp.
 */
#include "http_answer_probe.h"

#include "later_deleted.h"
#include "platform/clock.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>

namespace {

// The weak pointer matters because the sleep may outlast the reply, which its owner releases as
// soon as the answer is judged.
QCoro::Task<> abortAfter(QPointer<QNetworkReply> reply, std::chrono::milliseconds timeLimit) {
    co_await platform::clock().sleep(timeLimit);
    if (reply && reply->isRunning()) {
        reply->abort();
    }
}

} // namespace

QCoro::Task<bool> answersHttp(QUrl url, std::chrono::milliseconds timeLimit) {
    QNetworkRequest request(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    request.setSslConfiguration(tls);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    const LaterDeleted<QNetworkAccessManager> client(new QNetworkAccessManager);
    const LaterDeleted<QNetworkReply> reply(client->head(request));
    // Deliberately not awaited: the task starts at once and sleeps beside the request.
    abortAfter(reply.get(), timeLimit);
    co_await reply.get();
    // A reply aborted before its headers came has no status attribute, hence false.
    co_return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}
