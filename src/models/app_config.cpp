/*
 * Converts the manager's configuration between its stored JSON object and the AppConfig record.
 * Reading goes through typed helpers that give none for an absent or null key and raise AppError
 * for a wrong type; fromJson then fills in defaults for the three fields that are not optional.
 * Writing puts null for an unset field, so it reads back as unset. A new setting needs a line in
 * both fromJson and toJson, or it is lost on the next save.
 */
#include "app_config.h"

#include "platform/app_error.h"

namespace {

using Json = nlohmann::ordered_json;

AppError wrongType(const char* key, const char* expected) {
    return AppError(QStringLiteral("Valeur invalide pour « %1 » dans la configuration: %2 attendu")
                        .arg(QLatin1String(key), QString::fromUtf8(expected)));
}

// Gives nullptr for both an absent key and a JSON null, so the readers need a single test. The
// pointer refers into the object and must not outlive it.
const Json* valueOf(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

std::optional<qint64> readInteger(const Json& object, const char* key) {
    const Json* value = valueOf(object, key);
    if (!value) {
        return std::nullopt;
    }
    // An unsigned number above INT64_MAX also counts as an integer below and would turn negative
    // in the conversion, so 9223372036854775808 is refused here.
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > std::uint64_t(INT64_MAX)) {
        throw wrongType(key, "un entier");
    }
    // Neither 1433.0 nor the text "1433" is accepted as an integer.
    if (!value->is_number_integer()) {
        throw wrongType(key, "un entier");
    }
    return value->get<qint64>();
}

std::optional<QString> readText(const Json& object, const char* key) {
    const Json* value = valueOf(object, key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        throw wrongType(key, "un texte");
    }
    return QString::fromStdString(value->get<std::string>());
}

std::optional<bool> readBoolean(const Json& object, const char* key) {
    const Json* value = valueOf(object, key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_boolean()) {
        throw wrongType(key, "un booléen");
    }
    return value->get<bool>();
}

// The explicit Json on both sides gives the conditional expression one common type.
Json toJsonValue(const std::optional<qint64>& value) { return value ? Json(*value) : Json(nullptr); }

Json toJsonValue(const std::optional<QString>& value) {
    return value ? Json(value->toStdString()) : Json(nullptr);
}

} // namespace

AppConfig AppConfig::fromJson(const Json& object) {
    // An array or a bare value would otherwise read as a configuration with nothing set, because
    // find matches no key in it.
    if (!object.is_object()) {
        throw AppError(QStringLiteral("La configuration enregistrée n'est pas un objet JSON"));
    }
    AppConfig config;
    // The ports have no default: an absent one stays none. If a later key raises AppError, the
    // partly filled record is discarded.
    config.quorvelHttpPort = readInteger(object, "quorvelHttpPort");
    config.quorvelHttpsPort = readInteger(object, "quorvelHttpsPort");
    config.commercialConnectionFile = readText(object, "commercialConnectionFile");
    config.commercialUser = readText(object, "commercialUser");
    config.commercialPassword = readText(object, "commercialPassword");
    config.accountingConnectionFile = readText(object, "accountingConnectionFile");
    config.accountingUser = readText(object, "accountingUser");
    config.accountingPassword = readText(object, "accountingPassword");
    config.serverName = readText(object, "serverName");
    config.dbUserId = readText(object, "dbUserId");
    config.dbPassword = readText(object, "dbPassword");
    config.dbPort = readInteger(object, "dbPort").value_or(1433);
    // A stored object without this key reads as false, whereas a default-constructed AppConfig has
    // true. Using the member's default here would switch the option on for such stored
    // configurations.
    config.useLettuceEncrypt = readBoolean(object, "useLettuceEncrypt").value_or(false);
    config.domainName = readText(object, "domainName");
    config.userIdentifier = readText(object, "userIdentifier");
    config.userMail = readText(object, "userMail");
    config.userPassword = readText(object, "userPassword");
    config.userToken = readText(object, "userToken");
    config.userId = readInteger(object, "userId");
    config.configDone = readBoolean(object, "configDone").value_or(false);
    return config;
}

Json AppConfig::toJson() const {
    // ordered_json keeps insertion order, so the order of these assignments is the order of the
    // keys in the stored text.
    Json object = Json::object();
    object["quorvelHttpPort"] = toJsonValue(quorvelHttpPort);
    object["quorvelHttpsPort"] = toJsonValue(quorvelHttpsPort);
    object["commercialConnectionFile"] = toJsonValue(commercialConnectionFile);
    object["commercialUser"] = toJsonValue(commercialUser);
    object["commercialPassword"] = toJsonValue(commercialPassword);
    object["accountingConnectionFile"] = toJsonValue(accountingConnectionFile);
    object["accountingUser"] = toJsonValue(accountingUser);
    object["accountingPassword"] = toJsonValue(accountingPassword);
    object["serverName"] = toJsonValue(serverName);
    object["dbUserId"] = toJsonValue(dbUserId);
    object["dbPassword"] = toJsonValue(dbPassword);
    // This field and the two booleans always have a value, so they are written directly and never
    // as null.
    object["dbPort"] = dbPort;
    object["useLettuceEncrypt"] = useLettuceEncrypt;
    object["domainName"] = toJsonValue(domainName);
    object["userIdentifier"] = toJsonValue(userIdentifier);
    object["userMail"] = toJsonValue(userMail);
    object["userPassword"] = toJsonValue(userPassword);
    object["userToken"] = toJsonValue(userToken);
    object["userId"] = toJsonValue(userId);
    object["configDone"] = configDone;
    return object;
}
