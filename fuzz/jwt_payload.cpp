// The sign-in token, whose payload gives its expiry.
#include "fuzz_input.h"
#include "providers/token_expiry.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString token = QString::fromUtf8(inputBytes(data, size));
    // The clock is fixed, so that a kept input gives the same result at each replay.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
    const std::optional<bool> expired = token_expiry::hasExpired(token, now);
    const std::optional<bool> expiredLater = token_expiry::hasExpired(token, now.addYears(1000));
    require(expired.has_value() == expiredLater.has_value(),
            "le décodage ne dépend pas de l'heure");
    // A token expired now must still be expired 1000 years later. A missing answer counts as not
    // expired, so a token that gives none passes.
    require(!expired.value_or(false) || expiredLater.value_or(false), "un jeton expiré le reste");
    return 0;
}
