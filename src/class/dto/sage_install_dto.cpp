/*
 * Converts an installed program's two optional names from and to JSON, with every type fault
 * reported through notText.
 */
#include "sage_install_dto.h"

#include "platform/app_error.h"
#include "services/util/json_fields.h"

namespace {

using Json = nlohmann::ordered_json;

// Passed to the Reader as its error factory; the fault and the expected type are ignored because
// both fields must be text.
AppError notText(const char* key, json_fields::Fault, const char*) {
    return AppError(
        QStringLiteral("Programme installé: « %1 » doit être un texte").arg(QLatin1String(key)));
}

} // namespace

SageInstallDto SageInstallDto::fromJson(const Json& object) {
    if (!object.is_object()) {
        throw AppError(QStringLiteral("Programme installé: un objet JSON est attendu"));
    }
    const json_fields::Reader field(object, notText);
    return {field.optionalText("DisplayName"), field.optionalText("DisplayVersion")};
}

Json SageInstallDto::toJson() const {
    // Both keys are written even when a value is absent.
    return Json{{"DisplayName", json_fields::orNull(displayName)},
                {"DisplayVersion", json_fields::orNull(displayVersion)}};
}
