/*
 * Gives errors their display text, as QString and as the UTF-8 that what() returns.
 */
#include "app_error.h"

// text() reads message_, which is declared first and therefore already set.
AppError::AppError(QString message) : message_(std::move(message)), utf8Text_(text().toUtf8()) {}

QString errorText(const std::exception& error) {
    if (const auto* appError = dynamic_cast<const AppError*>(&error)) {
        return appError->text();
    }
    return QString::fromUtf8(error.what());
}
