#pragma once

#include <QString>
#include <nlohmann/json.hpp>

// The account service's answer to a successful sign-in, with the password that was sent.
class UserDto {
public:
    qint64 id = 0;
    QString token;
    QString user_email;
    QString user_nicename;
    QString user_display_name;
    QString password;

    // Raises AppError when one of the five answer keys is missing, null or of another type.
    static UserDto fromJson(const nlohmann::ordered_json& object, const QString& password);
    nlohmann::ordered_json toJson() const;
};
