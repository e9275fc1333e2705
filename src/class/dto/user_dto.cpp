/*
 * Builds the signed-in user from the account service's JSON answer and writes it back as JSON. The
 * password is not part of the answer; the caller supplies it.
 */
#include "user_dto.h"

#include "platform/app_error.h"
#include "services/util/json_fields.h"

namespace {

// Gives the same message for a missing key and a wrong type, so the Reader's other two arguments
// go unused.
AppError invalidKey(const char* key, json_fields::Fault, const char*) {
    return AppError(QStringLiteral("Réponse d'authentification invalide: « %1 » absent ou invalide")
                        .arg(QString::fromUtf8(key)));
}

} // namespace

UserDto UserDto::fromJson(const nlohmann::ordered_json& object, const QString& password) {
    const json_fields::Reader field(object, invalidKey);
    UserDto user;
    user.id = field.integer("id");
    user.token = field.text("token");
    user.user_email = field.text("user_email");
    user.user_nicename = field.text("user_nicename");
    user.user_display_name = field.text("user_display_name");
    user.password = password;
    return user;
}

nlohmann::ordered_json UserDto::toJson() const {
    // A braced list in which each item is a pair starting with a string becomes a JSON object, not
    // an array; the keys keep this order.
    return {
        {"id", id},
        {"token", token.toStdString()},
        {"user_email", user_email.toStdString()},
        {"user_nicename", user_nicename.toStdString()},
        {"user_display_name", user_display_name.toStdString()},
        {"password", password.toStdString()},
    };
}
