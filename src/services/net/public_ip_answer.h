#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The public-IP echo service's answer to "?format=json": {"ip": "..."}.
namespace public_ip_answer {

inline const QString queryFailure = QStringLiteral("Impossible de récupérer l'IP publique");

// The address, or the error to show; neither when the answer holds no address.
struct Answer {
    std::optional<QString> ip;
    std::optional<QString> errorMessage;
};

// The body of a 200. Never raises.
Answer fromBody(const QByteArray& body);

} // namespace public_ip_answer
