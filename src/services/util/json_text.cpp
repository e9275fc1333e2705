#include "json_text.h"

#include "platform/app_error.h"

namespace {

// Writing, comparing and copying a JSON value recurse once per level: a text
// nested deeper than any real file would otherwise exhaust the stack.
constexpr int maximumDepth = 256;

} // namespace

nlohmann::ordered_json parseStrictJson(const QByteArray& utf8) {
    const auto limitDepth = [](int depth, nlohmann::ordered_json::parse_event_t,
                               nlohmann::ordered_json&) {
        if (depth > maximumDepth) {
            throw AppError(
                QStringLiteral("JSON invalide: plus de %1 niveaux imbriqués").arg(maximumDepth));
        }
        return true;
    };
    try {
        return nlohmann::ordered_json::parse(utf8.begin(), utf8.end(), limitDepth, true, false);
    } catch (const nlohmann::json::parse_error& error) {
        // The parser counts bytes from 1; turn that into a line and a column.
        const qsizetype offset = qBound<qsizetype>(0, qsizetype(error.byte) - 1, utf8.size());
        const qsizetype lineStart = utf8.lastIndexOf('\n', offset - 1) + 1;
        const qsizetype line = utf8.left(offset).count('\n') + 1;
        throw AppError(QStringLiteral("JSON invalide à la ligne %1, colonne %2")
                           .arg(line)
                           .arg(offset - lineStart + 1));
    } catch (const nlohmann::json::out_of_range&) {
        // A number too large for a double, such as 1e999.
        throw AppError(QStringLiteral("JSON invalide: nombre hors limites"));
    }
}

QByteArray indentedJsonText(const nlohmann::ordered_json& value) {
    return QByteArray::fromStdString(
        value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

QByteArray compactJsonText(const nlohmann::ordered_json& value) {
    return QByteArray::fromStdString(
        value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}
