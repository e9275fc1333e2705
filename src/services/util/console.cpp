/*
 * Writes a line as UTF-8 and flushes at once, so it shows immediately even when the output is
 * piped.
 */
#include "console.h"

#include <cstdio>

void printLine(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}
