#pragma once

#include <QString>

// Diagnostics are French lines on the standard output, without time stamps.
void printLine(const QString& line);
