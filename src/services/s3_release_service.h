#pragma once

#include "models/release_info.h"

#include <QCoroTask>
#include <optional>

// Reads the release store's descriptor of the API line built for the Sage
// version installed on the machine. Nothing is cached.
class S3ReleaseService {
public:
    // Absent, without any request, unless exactly one Sage major version is
    // installed. Raises AppError when the store cannot be read or the
    // descriptor is not valid.
    static QCoro::Task<std::optional<ReleaseInfo>> getLatestApiRelease();
};
