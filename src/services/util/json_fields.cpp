/*
 * Looks up one key at a time in a JSON object and either converts its value or throws the error
 * that the record's own callback makes. Required fields go through value, optional ones through
 * present, and both kinds share refuse and integerOf. The reader holds only a reference to the
 * object, so the object must outlive the reader and the references it hands out.
 */
#include "json_fields.h"

namespace json_fields {

const Json* Reader::present(const char* key) const {
    // On a JSON value that is not an object, find gives end(), so an optional field then reads as
    // absent and a required one as Missing.
    const auto found = object_.find(key);
    return found == object_.end() || found->is_null() ? nullptr : &*found;
}

// Throws what the callback returns and never comes back; the callers rely on this when they use
// the value right after the test without an else.
void Reader::refuse(const char* key, Fault fault, const char* expected) const {
    throw refuse_(key, fault, expected);
}

const Json& Reader::value(const char* key) const {
    const auto found = object_.find(key);
    if (found == object_.end()) {
        refuse(key, Fault::Missing, "une valeur");
    }
    // A null value is returned like any other; the typed readers then refuse it because it fails
    // their type test.
    return *found;
}

QString Reader::text(const char* key) const {
    const Json& found = value(key);
    if (!found.is_string()) {
        refuse(key, Fault::WrongType, "un texte");
    }
    return QString::fromStdString(found.get<std::string>());
}

qint64 Reader::integer(const char* key) const {
    const std::optional<qint64> number = integerOf(value(key));
    if (!number) {
        refuse(key, Fault::WrongType, "un entier");
    }
    return *number;
}

bool Reader::boolean(const char* key) const {
    const Json& found = value(key);
    if (!found.is_boolean()) {
        refuse(key, Fault::WrongType, "un booléen");
    }
    return found.get<bool>();
}

const Json& Reader::object(const char* key) const {
    const Json& found = value(key);
    if (!found.is_object()) {
        refuse(key, Fault::WrongType, "un objet");
    }
    return found;
}

const Json& Reader::array(const char* key) const {
    const Json& found = value(key);
    if (!found.is_array()) {
        refuse(key, Fault::WrongType, "une liste");
    }
    return found;
}

std::optional<QString> Reader::optionalText(const char* key) const {
    const Json* found = present(key);
    if (!found) {
        return std::nullopt;
    }
    if (!found->is_string()) {
        refuse(key, Fault::WrongType, "un texte");
    }
    return QString::fromStdString(found->get<std::string>());
}

std::optional<qint64> Reader::optionalInteger(const char* key) const {
    const Json* found = present(key);
    if (!found) {
        return std::nullopt;
    }
    const std::optional<qint64> number = integerOf(*found);
    if (!number) {
        refuse(key, Fault::WrongType, "un entier");
    }
    return number;
}

std::optional<bool> Reader::optionalBoolean(const char* key) const {
    const Json* found = present(key);
    if (!found) {
        return std::nullopt;
    }
    if (!found->is_boolean()) {
        refuse(key, Fault::WrongType, "un booléen");
    }
    return found->get<bool>();
}

// The test goes by how the number is stored, not by its value: 5 is accepted, while 5.0 is a
// floating-point number and gives nothing.
std::optional<qint64> integerOf(const Json& value) {
    if (!value.is_number_integer()) {
        return std::nullopt;
    }
    // The parser stores non-negative whole numbers as unsigned. Without this test
    // 9223372036854775808, one more than INT64_MAX, would come out negative.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX)) {
        return std::nullopt;
    }
    return value.get<qint64>();
}

// The key stays in the written record with a null value, which the optional readers turn back into
// nothing. Both branches are spelled as Json so that the conditional has a single type.
Json orNull(const std::optional<QString>& value) {
    return value ? Json(value->toStdString()) : Json(nullptr);
}

Json orNull(const std::optional<qint64>& value) {
    return value ? Json(*value) : Json(nullptr);
}

} // namespace json_fields
