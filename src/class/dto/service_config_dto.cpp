/*
 * Formats a service configuration as aligned text, or as its error message alone when it has one.
 */
#include "service_config_dto.h"

namespace {

// Pads the label to 19 columns, one more than the longest, SERVICE_START_NAME, so the colons line
// up: "TYPE" gets 15 spaces.
QString line(const char* label, const QString& value) {
    return QString::fromLatin1(label).leftJustified(19) + QStringLiteral(": ") + value +
           QLatin1Char('\n');
}

// An absent number gives empty text, so its line still appears with nothing after the colon.
QString number(const std::optional<std::uint32_t>& value) {
    return value ? QString::number(*value) : QString();
}

} // namespace

ServiceConfigDto ServiceConfigDto::failure(QString error) {
    ServiceConfigDto dto;
    dto.error = std::move(error);
    return dto;
}

QString ServiceConfigDto::toString() const {
    if (error) {
        return *error;
    }
    return line("SERVICE_NAME", serviceName.value_or(QString())) +
           line("TYPE", number(serviceType)) + line("START_TYPE", number(startType)) +
           line("ERROR_CONTROL", number(errorControl)) +
           line("BINARY_PATH_NAME", binaryPathName.value_or(QString())) +
           line("DISPLAY_NAME", displayName.value_or(QString())) +
           line("SERVICE_START_NAME", serviceStartName.value_or(QString()));
}
