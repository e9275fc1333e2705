/*
 * Reads the account service's sign-in answer into a record and writes such a record back as JSON.
 * Each key passes through a typed reader that raises the same AppError, naming the key, whether
 * the value is absent, null or of the wrong type.
 */
#include "user_dto.h"

#include "platform/app_error.h"

namespace {

AppError invalidKey(const char* key) {
    return AppError(QStringLiteral("Réponse d'authentification invalide: « %1 » absent ou invalide")
                        .arg(QString::fromUtf8(key)));
}

// The reference points into the given object and is valid only as long as that object.
const nlohmann::ordered_json& member(const nlohmann::ordered_json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        throw invalidKey(key);
    }
    return *found;
}

QString text(const nlohmann::ordered_json& object, const char* key) {
    const nlohmann::ordered_json& value = member(object, key);
    if (!value.is_string()) {
        throw invalidKey(key);
    }
    return QString::fromStdString(value.get<std::string>());
}

qint64 integer(const nlohmann::ordered_json& object, const char* key) {
    const nlohmann::ordered_json& value = member(object, key);
    // is_number_integer is also true for unsigned values, and one above INT64_MAX would turn
    // negative in the conversion. So 7 passes, while 9223372036854775808 and 7.0 are refused.
    if (value.is_number_integer() && !(value.is_number_unsigned() && value.get<std::uint64_t>() > INT64_MAX)) {
        return value.get<qint64>();
    }
    throw invalidKey(key);
}

} // namespace

UserDto UserDto::fromJson(const nlohmann::ordered_json& object, const QString& password) {
    UserDto user;
    user.id = integer(object, "id");
    user.token = text(object, "token");
    user.user_email = text(object, "user_email");
    user.user_nicename = text(object, "user_nicename");
    user.user_display_name = text(object, "user_display_name");
    // The password comes from the caller; a "password" key in the answer is ignored, although
    // toJson writes one.
    user.password = password;
    return user;
}

nlohmann::ordered_json UserDto::toJson() const {
    return {
        {"id", id},
        {"token", token.toStdString()},
        {"user_email", user_email.toStdString()},
        {"user_nicename", user_nicename.toStdString()},
        {"user_display_name", user_display_name.toStdString()},
        {"password", password.toStdString()},
    };
}
