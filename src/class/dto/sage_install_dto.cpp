/*
 * Converts an installed program's record between JSON and two optional texts. A key that was
 * absent on reading is written back as null.
 */
#include "sage_install_dto.h"

#include "platform/app_error.h"

namespace {

using Json = nlohmann::ordered_json;

// An empty string stays a present, empty text and is not turned into none.
std::optional<QString> optionalText(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return std::nullopt;
    }
    if (!found->is_string()) {
        throw AppError(QStringLiteral("Programme installé: « %1 » doit être un texte").arg(QLatin1String(key)));
    }
    return QString::fromStdString(found->get<std::string>());
}

Json jsonValue(const std::optional<QString>& value) {
    return value ? Json(value->toStdString()) : Json(nullptr);
}

} // namespace

SageInstallDto SageInstallDto::fromJson(const Json& object) {
    // Without this check an array would pass as a program with neither name nor version, since
    // find matches nothing in it.
    if (!object.is_object()) {
        throw AppError(QStringLiteral("Programme installé: un objet JSON est attendu"));
    }
    return {optionalText(object, "DisplayName"), optionalText(object, "DisplayVersion")};
}

Json SageInstallDto::toJson() const {
    return Json{{"DisplayName", jsonValue(displayName)}, {"DisplayVersion", jsonValue(displayVersion)}};
}
