#include "s3_release_service.h"

#include "constants/constants.h"
#include "platform/app_error.h"
#include "services/release/http_download.h"
#include "services/util/json_text.h"
#include "windows_program.h"

QCoro::Task<std::optional<ReleaseInfo>> S3ReleaseService::getLatestApiRelease() {
    const QList<SageInstallDto> programs = co_await WindowsProgram::getSagePrograms();
    const QList<int> majors = WindowsProgram::getSageMajorVersions(programs);
    if (majors.size() != 1) {
        co_return std::nullopt;
    }
    const QUrl url(AppConstants::releaseStoreBaseUrl() + QStringLiteral("/releases/api/") +
                   QString::number(majors.front()) + QStringLiteral("/latest.json"));
    const http_download::Answer answer = co_await http_download::get(
        url, answer_limits::releaseDescriptor, QStringLiteral("latest.json"));
    if (answer.status != 200) {
        throw AppError(QStringLiteral("Erreur lors du chargement du latest.json: ") +
                       QString::number(answer.status));
    }
    ReleaseInfo release = ReleaseInfo::fromJson(parseStrictJson(answer.body));
    release.descriptorUrl = url;
    release.descriptorBytes = answer.body;
    co_return release;
}
