#pragma once

#include "platform/app_error.h"

#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

// Reads a record's fields out of a JSON object, the same way for every
// record; each record words its own French error for a field it refuses.
namespace json_fields {

using Json = nlohmann::ordered_json;

enum class Fault { Missing, WrongType };
// Makes the record's error for `key`. `expected` names the awaited kind of
// value in French ("un texte", "un entier", "un booléen", "un objet", "une liste").
using Refusal = std::function<AppError(const char* key, Fault fault, const char* expected)>;

class Reader {
public:
    Reader(const Json& object, Refusal refuse) : object_(object), refuse_(std::move(refuse)) {}

    // A required field: an absent key is Missing; null or another kind of
    // value is WrongType.
    const Json& value(const char* key) const;
    QString text(const char* key) const;
    qint64 integer(const char* key) const;
    bool boolean(const char* key) const;
    const Json& object(const char* key) const;
    const Json& array(const char* key) const;

    // An optional field: an absent key or null gives nothing; another kind of
    // value is WrongType.
    std::optional<QString> optionalText(const char* key) const;
    std::optional<qint64> optionalInteger(const char* key) const;
    std::optional<bool> optionalBoolean(const char* key) const;

private:
    const Json* present(const char* key) const;
    [[noreturn]] void refuse(const char* key, Fault fault, const char* expected) const;

    const Json& object_;
    Refusal refuse_;
};

// A whole number that fits in 64 bits; nothing for any other value, such as
// an unsigned number beyond INT64_MAX, which would not convert.
std::optional<qint64> integerOf(const Json& value);

// An optional value as a record writes it back: null when absent.
Json orNull(const std::optional<QString>& value);
Json orNull(const std::optional<qint64>& value);

} // namespace json_fields
