#pragma once

#include "class/dto/api_key_dto.h"
#include "models/app_config.h"

#include <QList>
#include <QString>
#include <optional>

// The rows of the configuration details dialog, built from the stored record
// and the dashboard's key list. Passwords never leave here in clear.
namespace config_details {

inline const QString undefinedText = QStringLiteral("Non défini");

struct Row {
    enum class Style { Normal, Undefined, Masked };

    QString label;
    QString value;
    Style style = Style::Normal;
    // The API key a key row stands for, with its action icons.
    std::optional<ApiKeyDto> key;
};

struct Section {
    QString title;
    QList<Row> rows;
};

// One row: an empty optional password reads "Non défini"; any other password
// becomes as many "*" as it has characters.
Row buildRow(const QString& label, const QString& value, bool isOptional = false,
             bool isPassword = false);

// The dialog's sections in order; "Clé API" only with a key list, "SSL" only
// with LettuceEncrypt on.
QList<Section> buildSections(const AppConfig& config,
                             const std::optional<QList<ApiKeyDto>>& apiKeys);

} // namespace config_details
