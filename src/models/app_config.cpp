/*
 * Reads and writes the manager's configuration as one flat JSON object. fromJson pulls each key
 * through a Reader that raises wrongType's error for a bad value, and toJson writes the same keys
 * back. A new field must be added to both, or it is lost between saving and loading.
 */
#include "app_config.h"

#include "platform/app_error.h"
#include "services/util/json_fields.h"

namespace {

using Json = nlohmann::ordered_json;

// Names the key and the expected type; the fault itself makes no difference to the message.
AppError wrongType(const char* key, json_fields::Fault, const char* expected) {
    return AppError(QStringLiteral("Valeur invalide pour « %1 » dans la configuration: %2 attendu")
                        .arg(QLatin1String(key), QString::fromUtf8(expected)));
}

} // namespace

AppConfig AppConfig::fromJson(const Json& object) {
    // Checked before the Reader is built, so a stored array or text gets its own message instead
    // of one about a key.
    if (!object.is_object()) {
        throw AppError(QStringLiteral("La configuration enregistrée n'est pas un objet JSON"));
    }
    const json_fields::Reader field(object, wrongType);
    AppConfig config;
    // Absent and null both leave these fields empty, so a loaded record cannot tell which of the
    // two was stored.
    config.quorvelHttpPort = field.optionalInteger("quorvelHttpPort");
    config.quorvelHttpsPort = field.optionalInteger("quorvelHttpsPort");
    config.commercialConnectionFile = field.optionalText("commercialConnectionFile");
    config.commercialUser = field.optionalText("commercialUser");
    config.commercialPassword = field.optionalText("commercialPassword");
    config.accountingConnectionFile = field.optionalText("accountingConnectionFile");
    config.accountingUser = field.optionalText("accountingUser");
    config.accountingPassword = field.optionalText("accountingPassword");
    config.serverName = field.optionalText("serverName");
    config.dbUserId = field.optionalText("dbUserId");
    config.dbPassword = field.optionalText("dbPassword");
    // The same port as in a fresh record, so an absent key and a new configuration agree here.
    config.dbPort = field.optionalInteger("dbPort").value_or(1433);
    // Differs from a fresh record: a default-constructed AppConfig has true, while a stored object
    // without the key reads as false. Starting from AppConfig and skipping absent keys would
    // change what such stored objects mean.
    config.useLettuceEncrypt = field.optionalBoolean("useLettuceEncrypt").value_or(false);
    config.domainName = field.optionalText("domainName");
    config.userIdentifier = field.optionalText("userIdentifier");
    config.userMail = field.optionalText("userMail");
    config.userPassword = field.optionalText("userPassword");
    config.userToken = field.optionalText("userToken");
    config.userId = field.optionalInteger("userId");
    config.configDone = field.optionalBoolean("configDone").value_or(false);
    return config;
}

Json AppConfig::toJson() const {
    // ordered_json keeps keys in insertion order, so the sequence of these assignments is the
    // stored order; moving a line changes the output.
    Json object = Json::object();
    object["quorvelHttpPort"] = json_fields::orNull(quorvelHttpPort);
    object["quorvelHttpsPort"] = json_fields::orNull(quorvelHttpsPort);
    object["commercialConnectionFile"] = json_fields::orNull(commercialConnectionFile);
    object["commercialUser"] = json_fields::orNull(commercialUser);
    object["commercialPassword"] = json_fields::orNull(commercialPassword);
    object["accountingConnectionFile"] = json_fields::orNull(accountingConnectionFile);
    object["accountingUser"] = json_fields::orNull(accountingUser);
    object["accountingPassword"] = json_fields::orNull(accountingPassword);
    object["serverName"] = json_fields::orNull(serverName);
    object["dbUserId"] = json_fields::orNull(dbUserId);
    object["dbPassword"] = json_fields::orNull(dbPassword);
    // dbPort, useLettuceEncrypt and configDone always have a value, so they are written directly
    // and never as null. Loading the result therefore does not fall back on the defaults in
    // fromJson.
    object["dbPort"] = dbPort;
    object["useLettuceEncrypt"] = useLettuceEncrypt;
    object["domainName"] = json_fields::orNull(domainName);
    object["userIdentifier"] = json_fields::orNull(userIdentifier);
    object["userMail"] = json_fields::orNull(userMail);
    object["userPassword"] = json_fields::orNull(userPassword);
    object["userToken"] = json_fields::orNull(userToken);
    object["userId"] = json_fields::orNull(userId);
    object["configDone"] = configDone;
    return object;
}
