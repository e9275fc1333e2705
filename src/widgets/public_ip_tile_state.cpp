#include "public_ip_tile_state.h"

#include "constants/constants.h"
#include "services/net/later_deleted.h"
#include "services/net/limited_reply.h"
#include "services/net/outside_request.h"
#include "services/net/public_ip_answer.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>

namespace {

const QString statusFailure = QStringLiteral("Erreur lors de la récupération");

} // namespace

QCoro::Task<> PublicIpTileState::fetchPublicIp() {
    if (isLoading_) {
        co_return;
    }
    // Kept in the coroutine frame, not in the object, so it can still be read after the await when
    // the object is gone.
    const QPointer<PublicIpTileState> self(this);
    isLoading_ = true;
    errorMessage_.reset();
    ip_.reset();
    emit changed();

    const Answer answer = co_await queryPublicIp();
    if (!self) {
        co_return;
    }
    ip_ = answer.ip;
    errorMessage_ = answer.errorMessage;
    isLoading_ = false;
    emit changed();
}

void PublicIpTileState::hideIp() {
    ip_.reset();
    emit changed();
}

QCoro::Task<PublicIpTileState::Answer> PublicIpTileState::queryPublicIp() {
    const QUrl url(AppConstants::publicIpServiceUrl() + QStringLiteral("?format=json"));
    const LaterDeleted<QNetworkAccessManager> client(new QNetworkAccessManager);
    const LaterDeleted<QNetworkReply> reply(client->get(outsideRequest(url)));
    const LimitedReply limited(*reply, answer_limits::publicIp);
    co_await reply.get();

    if (limited.breach() != LimitedReply::Breach::None) {
        co_return Answer{std::nullopt,
                         public_ip_answer::queryFailure + QStringLiteral(": ") + limited.reason()};
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        co_return Answer{std::nullopt, public_ip_answer::queryFailure};
    }
    if (status.toInt() != 200) {
        co_return Answer{std::nullopt, statusFailure};
    }
    co_return public_ip_answer::fromBody(reply->readAll());
}
