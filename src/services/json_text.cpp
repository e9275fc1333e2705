/*
 * Converts between UTF-8 bytes and ordered JSON values. Both writers replace invalid UTF-8 instead
 * of raising on it.
 */
#include "json_text.h"

#include "platform/app_error.h"

nlohmann::ordered_json parseStrictJson(const QByteArray& utf8) {
    try {
        return nlohmann::ordered_json::parse(utf8.begin(), utf8.end(), nullptr, true, false);
    } catch (const nlohmann::json::parse_error& error) {
        // The parser counts bytes from 1; turn that into a line and a column.
        const qsizetype offset = qBound<qsizetype>(0, qsizetype(error.byte) - 1, utf8.size());
        const qsizetype lineStart = utf8.lastIndexOf('\n', offset - 1) + 1;
        const qsizetype line = utf8.left(offset).count('\n') + 1;
        throw AppError(QStringLiteral("JSON invalide à la ligne %1, colonne %2").arg(line).arg(offset - lineStart + 1));
    }
}

QByteArray indentedJsonText(const nlohmann::ordered_json& value) {
    return QByteArray::fromStdString(value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

QByteArray compactJsonText(const nlohmann::ordered_json& value) {
    return QByteArray::fromStdString(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}
