#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// The service's registered configuration. A record that carries `error` has
// every other field absent.
class ServiceConfigDto {
public:
    std::optional<QString> serviceName;
    std::optional<std::uint32_t> serviceType;
    std::optional<std::uint32_t> startType;
    std::optional<std::uint32_t> errorControl;
    std::optional<QString> binaryPathName;
    std::optional<QString> displayName;
    std::optional<QString> serviceStartName;
    std::optional<QString> error;

    static ServiceConfigDto failure(QString error);

    // The error alone, or seven "LABEL              : value" lines.
    QString toString() const;
};
