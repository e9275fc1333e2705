/*
 * Gives an AppError's own message, or what() read as UTF-8 for other exceptions, and formats
 * Windows codes.
 */
#include "failure_text.h"

#include "platform/app_error.h"

QString failureText(const std::exception& error) {
    if (const auto* appError = dynamic_cast<const AppError*>(&error)) {
        return appError->message();
    }
    return QString::fromUtf8(error.what());
}

QString windowsCodeText(std::uint32_t code) {
    return QStringLiteral("(code %1)").arg(code);
}
