#include "auth_provider.h"

#include "constants/constants.h"
#include "platform/app_error.h"
#include "platform/clock.h"
#include "services/config_service.h"
#include "services/net/later_deleted.h"
#include "services/net/limited_reply.h"
#include "services/net/outside_request.h"
#include "services/util/console.h"
#include "services/util/json_text.h"
#include "token_expiry.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <stdexcept>

namespace {

const QString undecodableToken = QStringLiteral("Le jeton de connexion enregistré est illisible et "
                                                "n'a pas pu être renouvelé; reconnectez-vous.");
const QString missingCredentials =
    QStringLiteral("Le jeton de connexion enregistré n'a pas pu être renouvelé: identifiant ou mot "
                   "de passe absent; reconnectez-vous.");

QUrl signInUrl() {
    // The route travels as a query value, so its slashes are encoded too:
    // "%2Fjwt-auth%2Fv1%2Ftoken". StrictMode yields an invalid URL instead of repairing a
    // malformed one.
    const QString route =
        QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("/jwt-auth/v1/token")));
    return QUrl(AppConstants::getBaseUrl() + QStringLiteral("/index.php?rest_route=") + route,
                QUrl::StrictMode);
}

} // namespace

AuthProvider::AuthProvider(QObject* parent) : QObject(parent) {
    // Started from the event loop, so that whoever creates the provider can
    // connect to it before the start-up check ends.
    QTimer::singleShot(0, this, [this] { initApp(); });
}

QCoro::Task<> AuthProvider::initApp() {
    const QPointer<AuthProvider> self(this);
    AppConfig config;
    std::optional<QString> problem;
    try {
        ConfigService::RecoveredConfig loaded =
            co_await ConfigService::getAppConfigDataOrSetAside();
        config = std::move(loaded.config);
        problem = std::move(loaded.setAsideNote);
    } catch (const std::exception& error) {
        problem = errorText(error);
    }
    // The provider may have been deleted during the wait, so no member is read or written before
    // this test.
    if (!self) {
        co_return;
    }
    if (config.userToken) {
        // A token that cannot be decoded, or an expired one without the
        // credentials to renew it, is not renewable: no request is made.
        const std::optional<bool> expired =
            token_expiry::hasExpired(*config.userToken, platform::clock().now());
        // Three cases: nothing means undecodable, true means expired, false leaves the stored
        // record as it is. The first test must come before *expired is read.
        if (!expired) {
            problem = undecodableToken;
        } else if (*expired && (!config.userIdentifier || !config.userPassword)) {
            problem = missingCredentials;
        } else if (*expired) {
            // login takes its arguments by value, so replacing config with its result is sound. It
            // emits changed twice itself, before the final signal below.
            config = co_await login(*config.userIdentifier, *config.userPassword);
            if (!self) {
                co_return;
            }
        }
    }
    isAuthenticated_ = config.userId.has_value();
    // Assigned only when this check found a problem, so that an error left by login is not erased.
    if (problem) {
        error_ = problem;
    }
    isInitialized_ = true;
    emit changed();
}

// The parameters are copies because the coroutine can outlast the caller's strings.
QCoro::Task<AppConfig> AuthProvider::login(QString userName, QString password) {
    const QPointer<AuthProvider> self(this);
    isLoading_ = true;
    // Clears the previous attempt's error before the first signal, so listeners see a loading
    // state without an old message.
    error_.reset();
    emit changed();

    AppConfig config;
    std::optional<QString> failure;
    try {
        // An unreadable entry is set aside and the store is then empty, so
        // this same press goes on and signs in.
        ConfigService::RecoveredConfig loaded =
            co_await ConfigService::getAppConfigDataOrSetAside();
        config = std::move(loaded.config);
        if (loaded.setAsideNote) {
            printLine(*loaded.setAsideNote);
        }
        const UserDto user = co_await loginRequest(userName, password);
        config.userId = user.id;
        config.userIdentifier = user.user_nicename;
        config.userMail = user.user_email;
        config.userPassword = user.password;
        config.userToken = user.token;
        // Saved before isAuthenticated_ is set: if saving fails, the exception skips that line and
        // the flag keeps its earlier value.
        co_await ConfigService::saveConfig(config);
        if (self) {
            isAuthenticated_ = true;
        }
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    // The account is already stored at this point, so the record is still returned when the
    // provider is gone.
    if (!self) {
        co_return config;
    }
    if (failure) {
        error_ = failure;
    }
    isLoading_ = false;
    emit changed();
    co_return config;
}

QCoro::Task<> AuthProvider::logout() {
    const QPointer<AuthProvider> self(this);
    // An exception here skips the lines below, so neither the flag nor the signal changes.
    co_await ConfigService::clearUser();
    if (self) {
        isAuthenticated_ = false;
        emit changed();
    }
}

QCoro::Task<UserDto> AuthProvider::loginRequest(QString userName, QString password) {
    QNetworkRequest request = outsideRequest(signInUrl());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const nlohmann::ordered_json body = {{"username", userName.toStdString()},
                                         {"password", password.toStdString()}};

    const LaterDeleted<QNetworkAccessManager> client(new QNetworkAccessManager);
    const LaterDeleted<QNetworkReply> reply(client->post(request, compactJsonText(body)));
    // Without a limit, a service that never answers would leave the sign-in
    // screen waiting for good.
    const LimitedReply limited(*reply, answer_limits::signIn);
    co_await reply.get();

    if (limited.breach() != LimitedReply::Breach::None) {
        throw AppError(QStringLiteral("Connexion interrompue: ") + limited.reason());
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        throw std::runtime_error(reply->errorString().toStdString());
    }
    if (status.toInt() != 200) {
        throw AppError(QStringLiteral("Échec de l'authentification: ") +
                       QString::number(status.toInt()));
    }
    const nlohmann::ordered_json answer = parseStrictJson(reply->readAll());
    if (!answer.is_object()) {
        throw AppError(
            QStringLiteral("Réponse d'authentification invalide: un objet JSON était attendu"));
    }
    co_return UserDto::fromJson(answer, password);
}
