#pragma once

#include <QString>

// Appends a dated line to logs/errors_and_above.log of the install folder.
void appendErrorLine(const QString& installFolder, const QString& message);
