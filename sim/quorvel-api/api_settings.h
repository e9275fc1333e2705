#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// What the API reads from appsettings.json when it starts.
struct ApiSettings {
    std::optional<quint16> portHttp;
    std::optional<quint16> portHttps;
    // The whole file, for the endpoints that need more of it.
    QJsonObject document;

    // Raises StartupError when the file is missing, is not a JSON object, or
    // gives no usable port.
    static ApiSettings load(const QString& file);
};
