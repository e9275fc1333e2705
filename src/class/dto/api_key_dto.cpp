/*
 * Turns one text line of the key table into an ApiKeyDto, and rights text into enum values.
 * fromRow checks the columns in order and throws at the first bad one, using parseRights and
 * isSqlDateTime as validators whose results are not stored.
 */
#include "api_key_dto.h"

#include "platform/app_error.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>
#include <nlohmann/json.hpp>

namespace {

// The form in which sqlcmd prints a datetime or datetime2: 2024-05-17 09:41:03.123
bool isSqlDateTime(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2})(\\.\\d+)?$"));
    // The pattern checks only the shape; QDate and QTime then reject impossible values such as
    // 2024-02-30 or 25:00:00. The fraction is optional and not examined further.
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) {
        return false;
    }
    const auto part = [&](int index) { return match.captured(index).toInt(); };
    return QDate(part(1), part(2), part(3)).isValid() && QTime(part(4), part(5), part(6)).isValid();
}

// A string is shown without its JSON quotes, anything else as JSON text.
QString elementText(const nlohmann::json& element) {
    return element.is_string() ? QString::fromStdString(element.get<std::string>())
                               : QString::fromStdString(element.dump());
}

} // namespace

ApiKeyDto ApiKeyDto::fromRow(const QStringList& columns) {
    // The sixth column, Email, must be present although its content is not read.
    if (columns.size() < 6) {
        throw AppError(QStringLiteral("Ligne de clé incomplète: %1 colonnes").arg(columns.size()));
    }
    bool isNumber = false;
    ApiKeyDto key;
    key.id = columns[0].toLongLong(&isNumber);
    if (!isNumber) {
        throw AppError(QStringLiteral("Identifiant de clé invalide: ") + columns[0]);
    }
    key.value = columns[1];
    // Called for its exception alone: unreadable rights reject the whole row.
    parseRights(columns[2]);
    if (!isSqlDateTime(columns[3])) {
        throw AppError(QStringLiteral("Date de création invalide: ") + columns[3]);
    }
    key.userName = columns[4];
    return key;
}

QList<RightEnum> ApiKeyDto::parseRights(const QString& text) {
    if (text.isEmpty() || text == QStringLiteral("null")) {
        return {};
    }
    // With exceptions turned off, malformed text gives a discarded value, which is not an array
    // and so fails the next test.
    const nlohmann::json codes = nlohmann::json::parse(text.toStdString(), nullptr, false);
    if (!codes.is_array()) {
        throw AppError(QStringLiteral("Droits invalides: ") + text);
    }
    QList<RightEnum> rights;
    for (const nlohmann::json& element : codes) {
        // Only JSON integers are looked up, so 1.0 or "1" is refused like an unknown code. Order
        // and duplicates are kept.
        const std::optional<RightEnum> right =
            element.is_number_integer() ? rightFromCode(element.get<qint64>()) : std::nullopt;
        if (!right) {
            throw AppError(QStringLiteral("Right inconnu: ") + elementText(element));
        }
        rights.append(*right);
    }
    return rights;
}
