#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <optional>

// A release of the Quorvel API as its descriptor (latest.json) describes it.
class ReleaseInfo {
public:
    QString version;
    QString filename;
    QString downloadUrl;
    qint64 size = 0;
    QDateTime lastModified;
    // The archive's SHA-256 digest in lower-case hex. Optional for the
    // dashboard's offer; an installation requires it, signed.
    std::optional<QString> sha256;
    // The Sage major version whose line the descriptor belongs to. Optional
    // for the record; the store's descriptors must give it (see
    // S3ReleaseService::acceptDescriptor).
    std::optional<int> sageLine;
    // Where the descriptor was read, and its exact bytes, whose signature an
    // installation checks before anything is downloaded. Empty for a
    // descriptor that did not come from the store.
    QUrl descriptorUrl;
    QByteArray descriptorBytes;

    // Raises AppError when a required key is missing or mistyped, or when
    // lastModified is not an ISO 8601 date-time. Unknown keys are ignored.
    static ReleaseInfo fromJson(const nlohmann::ordered_json& object);

    // "1023 B", "1.50 KB", "5.00 MB", "2.00 GB".
    QString sizeFormatted() const;
};
