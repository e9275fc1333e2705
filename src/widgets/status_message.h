#pragma once

#include <QString>

// A status message is shown in red when it holds one of the words of a
// failure, exactly as written; green otherwise.
inline bool isErrorMessage(const QString& message) {
    return message.contains(QStringLiteral("Erreur")) ||
           message.contains(QStringLiteral("Échec")) ||
           message.contains(QStringLiteral("Exception"));
}
