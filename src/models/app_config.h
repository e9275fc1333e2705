#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// The configuration and sign-in record. A default-constructed record is the
// fresh one, made when the store holds nothing.
class AppConfig {
public:
    std::optional<qint64> quorvelHttpPort;
    std::optional<qint64> quorvelHttpsPort;
    std::optional<qint64> userId;
    std::optional<QString> userIdentifier;
    std::optional<QString> userMail;
    std::optional<QString> userPassword;
    std::optional<QString> userToken;
    std::optional<QString> commercialConnectionFile;
    std::optional<QString> commercialUser;
    std::optional<QString> commercialPassword;
    std::optional<QString> accountingConnectionFile;
    std::optional<QString> accountingUser;
    std::optional<QString> accountingPassword;
    std::optional<QString> serverName;
    std::optional<QString> dbUserId;
    std::optional<QString> dbPassword;
    qint64 dbPort = 1433;
    bool useLettuceEncrypt = true;
    std::optional<QString> domainName;
    bool configDone = false;

    // Builds a record from a stored object; absent or null keys take their
    // key-absent values. Raises AppError for a value of the wrong JSON type.
    static AppConfig fromJson(const nlohmann::ordered_json& object);
    // All twenty keys in their stored order, nulls included.
    nlohmann::ordered_json toJson() const;

    bool operator==(const AppConfig&) const = default;
};
