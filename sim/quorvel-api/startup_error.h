#pragma once

#include <QString>
#include <stdexcept>

// Why the API cannot start; written to the error log before it exits.
class StartupError : public std::runtime_error {
public:
    explicit StartupError(const QString& message) : std::runtime_error(message.toStdString()) {}
};
