/*
 * Finds the one major version installed, fetches the descriptor published for it and checks that
 * the answer belongs to that address. descriptorUrl serves both ends: it builds the request's
 * address, and acceptDescriptor calls it again to compare.
 */
#include "s3_release_service.h"

#include "constants/constants.h"
#include "platform/app_error.h"
#include "platform/clock.h"
#include "services/release/http_download.h"
#include "services/release/signed_metadata.h"
#include "services/util/json_text.h"
#include "windows_program.h"

QCoro::Task<std::optional<ReleaseInfo>> S3ReleaseService::getLatestApiRelease() {
    const QList<SageInstallDto> programs = co_await WindowsProgram::getSagePrograms();
    const QList<int> majors = WindowsProgram::getSageMajorVersions(programs);
    // With none installed, or with two such as 11 and 12, no single line can be chosen, so nothing
    // is requested.
    if (majors.size() != 1) {
        co_return std::nullopt;
    }
    const QUrl url = descriptorUrl(majors.front());
    const http_download::Answer answer = co_await http_download::get(
        url, answer_limits::releaseDescriptor, QStringLiteral("latest.json"));
    if (answer.status != 200) {
        throw AppError(QStringLiteral("Erreur lors du chargement du latest.json: ") +
                       QString::number(answer.status));
    }
    co_return acceptDescriptor(url, answer.body);
}

QUrl S3ReleaseService::descriptorUrl(int sageMajor) {
    return QUrl(AppConstants::releaseStoreBaseUrl() + QStringLiteral("/releases/api/") +
                QString::number(sageMajor) + QStringLiteral("/latest.json"));
}

ReleaseInfo S3ReleaseService::acceptDescriptor(const QUrl& servedAt, const QByteArray& bytes) {
    const QString what = QStringLiteral("latest.json");
    const nlohmann::ordered_json document = parseStrictJson(bytes);
    // Kind and expiry are checked on the raw document before it is turned into a ReleaseInfo.
    signed_metadata::requireCurrent(document, signed_metadata::apiReleaseKind, what,
                                    platform::clock().now());
    ReleaseInfo release = ReleaseInfo::fromJson(document);
    if (!release.sageLine) {
        throw AppError(QStringLiteral(
            "latest.json refusé: il ne dit pas pour quelle version de Sage il vaut (« sageLine » "
            "absent): rien n'a été modifié"));
    }
    // Rebuilds the address from the descriptor's own line: one that says 12 but was served under
    // /releases/api/11/ is refused, however valid it is otherwise.
    if (descriptorUrl(*release.sageLine) != servedAt) {
        throw AppError(QStringLiteral("latest.json refusé: ce fichier signé est celui de la "
                                      "version pour Sage %1, servi à l'adresse %2 qui n'est pas "
                                      "la sienne: rien n'a été modifié")
                           .arg(*release.sageLine)
                           .arg(servedAt.toString()));
    }
    // The bytes are kept exactly as served, since a signature covers them and not a JSON text
    // written anew.
    release.descriptorUrl = servedAt;
    release.descriptorBytes = bytes;
    return release;
}
