#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// One installed program as the Windows uninstall registry names it.
class SageInstallDto {
public:
    std::optional<QString> displayName;
    std::optional<QString> displayVersion;

    // An absent or null member reads as none; any other non-text value raises AppError.
    static SageInstallDto fromJson(const nlohmann::ordered_json& object);
    nlohmann::ordered_json toJson() const;

    bool operator==(const SageInstallDto&) const = default;
};
