#pragma once

#include <QByteArray>
#include <nlohmann/json.hpp>

// Strict JSON: comments and trailing commas are errors; a leading UTF-8
// byte-order mark is skipped. Raises AppError with the line and column, and
// also for a number beyond a double's range or nesting deeper than 256 levels.
nlohmann::ordered_json parseStrictJson(const QByteArray& utf8);

// Two-space indentation, key order kept, non-ASCII written as is, no final line feed.
QByteArray indentedJsonText(const nlohmann::ordered_json& value);
// No spaces or line breaks.
QByteArray compactJsonText(const nlohmann::ordered_json& value);
