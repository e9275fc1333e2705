/*
 * Checks a user name and password against the accounts in the world's configuration and answers
 * with a freshly signed token. signIn drives it all: route, body, account, password, then token
 * and profile fields. The configuration is read on each call, so an account added while the server
 * runs can sign in without a restart. The signing key is the only state kept between calls. A
 * malformed body, an unknown name and a wrong password all give the same 403.
 */
#include "account_service.h"

#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include "world_accounts.h"

namespace {

const QString tokenRoute = QStringLiteral("/jwt-auth/v1/token");
constexpr qint64 defaultTokenLifetime = 7 * 24 * 3600;

// JWT segments use the URL alphabet without padding: a 32-byte signature takes 43 characters, not
// 44 with a final '='.
QByteArray base64Url(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Tokens are signed with a key of this server's run: nobody here verifies them,
// but they are real HS256 tokens.
const QByteArray& signingKey() {
    // Filled once, on first use, so all tokens of a run share the key and a restart changes it.
    static const QByteArray key = [] {
        QByteArray bytes(32, Qt::Uninitialized);
        // Writes 32 / 4 = 8 words over the uninitialised bytes. The size must stay a multiple of
        // 4, or the last bytes would keep whatever was in memory.
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        return bytes;
    }();
    return key;
}

QByteArray makeToken(const nlohmann::json& account, qint64 lifetime) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const nlohmann::json header = {{"alg", "HS256"}, {"typ", "JWT"}};
    // nbf equals iat, so the token is valid at once; with the default lifetime exp is 604800
    // seconds later. The id goes in as text, 7 becoming "7", while signIn's answer keeps it a
    // number.
    const nlohmann::json payload = {
        {"iss", "talvora-world"},
        {"iat", now},
        {"nbf", now},
        {"exp", now + lifetime},
        {"data", {{"user", {{"id", std::to_string(account.value("id", 0LL))}}}}},
    };
    const QByteArray signedPart = base64Url(QByteArray::fromStdString(header.dump())) + '.' +
                                  base64Url(QByteArray::fromStdString(payload.dump()));
    const QByteArray signature =
        QMessageAuthenticationCode::hash(signedPart, signingKey(), QCryptographicHash::Sha256);
    return signedPart + '.' + base64Url(signature);
}

// A missing key or a value that is not a string counts as a mismatch instead of throwing.
bool sameText(const nlohmann::json& account, const char* key, const QString& wanted) {
    const auto found = account.find(key);
    return found != account.end() && found->is_string() &&
           QString::fromStdString(found->get<std::string>()).compare(wanted, Qt::CaseInsensitive) == 0;
}

// The result points into `accounts`, so the caller must keep that array alive and unchanged while
// using it. The first match wins when two accounts share a name.
const nlohmann::json* findAccount(const nlohmann::json& accounts, const QString& userName) {
    if (!accounts.is_array()) {
        return nullptr;
    }
    for (const nlohmann::json& account : accounts) {
        if (sameText(account, "nicename", userName) || sameText(account, "email", userName)) {
            return &account;
        }
    }
    return nullptr;
}

HttpResponse refused() {
    return HttpResponse::json(403, {{"code", "[jwt_auth] incorrect_password"},
                                    {"message", "Identifiant ou mot de passe incorrect."},
                                    {"data", {{"status", 403}}}});
}

} // namespace

HttpResponse signIn(const HttpRequest& request, const World& world) {
    // Full decoding lets a route sent as %2Fjwt-auth%2Fv1%2Ftoken match too.
    if (request.query.queryItemValue(QStringLiteral("rest_route"), QUrl::FullyDecoded) != tokenRoute) {
        return HttpResponse::json(404, {{"code", "rest_no_route"}, {"data", {{"status", 404}}}});
    }
    // With exceptions turned off, invalid JSON gives a discarded value, which fails the
    // is_object() test below.
    const nlohmann::json body = nlohmann::json::parse(request.body.toStdString(), nullptr, false);
    if (!body.is_object() || !body.contains("username") || !body["username"].is_string() ||
        !body.contains("password") || !body["password"].is_string()) {
        return refused();
    }
    const nlohmann::json config = world.config();
    const nlohmann::json accounts = config.value("accounts", nlohmann::json::array());
    const nlohmann::json* account = findAccount(accounts, QString::fromStdString(body["username"].get<std::string>()));
    // The null test must stay first, because the password check dereferences the account.
    if (account == nullptr || !world_accounts::passwordMatches(*account, body["password"].get<std::string>())) {
        return refused();
    }
    nlohmann::json answer = {
        {"id", account->value("id", 0LL)},
        {"token", makeToken(*account, config.value("tokenLifetimeSeconds", defaultTokenLifetime)).toStdString()},
        {"user_email", account->value("email", "")},
        {"user_nicename", account->value("nicename", "")},
    };
    if (account->contains("displayName")) {
        answer["user_display_name"] = (*account)["displayName"];
    }
    return HttpResponse::json(200, answer);
}
