#pragma once

#include "models/release_info.h"

#include <QByteArray>
#include <QCoroTask>
#include <QUrl>
#include <optional>

// Reads the release store's descriptor of the API line built for the Sage
// version installed on the machine. Nothing is cached.
class S3ReleaseService {
public:
    // Absent, without any request, unless exactly one Sage major version is
    // installed. Raises AppError when the store cannot be read or the
    // descriptor is not valid (see acceptDescriptor).
    static QCoro::Task<std::optional<ReleaseInfo>> getLatestApiRelease();

    // Where the store serves the descriptor of a Sage line.
    static QUrl descriptorUrl(int sageMajor);
    // The release that the descriptor served at that address describes, once
    // it has said what it is: the store's descriptor of the very line whose
    // address served it, not yet expired (signed_metadata.h). Raises AppError
    // otherwise. The signature is the caller's to check.
    static ReleaseInfo acceptDescriptor(const QUrl& servedAt, const QByteArray& bytes);
};
