/*
 * Holds one record in a function-local static: keep stamps and overwrites it, last returns a copy,
 * empty before the first keep.
 */
#include "last_sql_validation.h"

#include "platform/clock.h"

namespace last_sql_validation {
namespace {

std::optional<Record>& kept() {
    static std::optional<Record> record;
    return record;
}

} // namespace

void keep(const SqlValidationResult& result) {
    kept() = Record{platform::clock().now(), result};
}

std::optional<Record> last() {
    return kept();
}

} // namespace last_sql_validation
