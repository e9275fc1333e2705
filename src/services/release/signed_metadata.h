#pragma once

#include "platform/app_error.h"

#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>

// What every signed description of the release store says about itself, so
// that a signature over old or misplaced bytes cannot be passed off as the
// file the manager asked for:
//   "kind":    what the file describes, one of the kinds below;
//   "expires": until when it may be trusted, an ISO 8601 date-time with its
//              offset ("2025-06-30T00:00:00Z"). The maker signs the file
//              again before that date, even when nothing else changed, so
//              that a store that stopped being updated shows at once.
// A file without either field was signed before they existed: it is refused
// like an expired one, since its signature would otherwise stay good forever.
namespace signed_metadata {

// The store is out of date: the file has expired, or was signed before it
// said when it would.
class OutOfDate : public AppError {
public:
    using AppError::AppError;
};

inline constexpr const char* apiReleaseKind = "quorvel-api-release";
inline constexpr const char* installersKind = "objets-metiers-installers";
inline constexpr const char* managerVersionsKind = "talvora-manager-versions";

// Raises AppError, in French and naming `what` (the file's name as the user
// knows it), when the document is no object or is of another kind than
// `kind`; OutOfDate when it has expired at `now` or lacks either field.
void requireCurrent(const nlohmann::ordered_json& document, const char* kind, const QString& what,
                    const QDateTime& now);

} // namespace signed_metadata
