#pragma once

#include "sql_validation_result.h"

#include <QDateTime>
#include <optional>

// The outcome of the configuration form's last SQL validation in this run of
// the manager, kept for the diagnostic report: the form that found it may be
// long closed when the report is made.
namespace last_sql_validation {

struct Record {
    QDateTime at;
    SqlValidationResult result;
};

void keep(const SqlValidationResult& result);
std::optional<Record> last();

} // namespace last_sql_validation
