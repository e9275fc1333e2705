#pragma once

#include <QStringList>

// The findings of a configuration's test against SQL Server, as French
// messages in the order in which they were found. Errors stop a save;
// warnings do not.
struct SqlValidationResult {
    bool isValid = false;
    QStringList errors;
    QStringList warnings;
};
