#include "public_ip_tile_state.h"

#include "constants/constants.h"
#include "services/json_text.h"
#include "services/later_deleted.h"
#include "services/outside_request.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>

namespace {

const QString statusFailure = QStringLiteral("Erreur lors de la récupération");
const QString queryFailure = QStringLiteral("Impossible de récupérer l'IP publique");

} // namespace

QCoro::Task<> PublicIpTileState::fetchPublicIp() {
    if (isLoading_) {
        co_return;
    }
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
    co_await reply.get();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        co_return Answer{std::nullopt, queryFailure};
    }
    if (status.toInt() != 200) {
        co_return Answer{std::nullopt, statusFailure};
    }
    try {
        const nlohmann::ordered_json body = parseStrictJson(reply->readAll());
        if (!body.is_object()) {
            co_return Answer{std::nullopt, queryFailure};
        }
        const auto ip = body.find("ip");
        if (ip == body.end() || ip->is_null()) {
            co_return Answer{};
        }
        if (!ip->is_string()) {
            co_return Answer{std::nullopt, queryFailure};
        }
        co_return Answer{QString::fromStdString(ip->get<std::string>()), std::nullopt};
    } catch (const std::exception&) {
        co_return Answer{std::nullopt, queryFailure};
    }
}
