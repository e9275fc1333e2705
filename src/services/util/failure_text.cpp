/*
 * Formats the code as unsigned decimal, so 0x80070005 reads 2147942405 and not a negative number.
 */
#include "failure_text.h"

QString windowsCodeText(std::uint32_t code) {
    return QStringLiteral("(code %1)").arg(code);
}
